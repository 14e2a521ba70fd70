// Cleaning by cutting a marked payload block out of a file. The families that
// can be cleaned this way are listed in "kov-clean.txt" of the signature
// folder, one per line: name:hex of the block's first bytes:hex of its last
// bytes ('#' starts a comment).
#pragma once

#include <map>
#include <string>

namespace kov {

class PayloadCleaner {
 public:
  // Takes the recipes from `signature_folder`; a missing file means none.
  // The file is read when a virus first asks for a recipe: most scans find
  // none and need no recipes.
  void Load(const std::string& signature_folder);
  // True when a recipe exists for the (official) virus name.
  bool CanClean(const std::string& virus);
  // Cuts every block of `virus` out of `bytes`. False when there is no
  // recipe or no complete block.
  bool Clean(const std::string& virus, std::string* bytes);

 private:
  struct Recipe {
    std::string first, last;
  };
  const std::map<std::string, Recipe>& Recipes();

  std::string folder_;
  bool read_ = false;
  std::map<std::string, Recipe> recipes_;
};

}  // namespace kov
