// The path macros that rule texts may start with ("%KOV%", "%WINDOWS%", ...)
// and the folders of this machine they stand for. The table is built once, on
// first use, from the suite's registry keys and the shell folders; a macro
// whose folder cannot be found is left out, so texts using it stay as they are.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kov {

class PathMacroTable {
 public:
  // Reads the folders of this machine.
  static PathMacroTable FromSystem();

  void AddEntry(std::string macro, std::string folder);
  // Replaces the first entry (in table order, empty folders skipped) whose
  // macro starts `text` exactly; other texts come back unchanged.
  std::string Expand(const std::string& text) const;
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// The table of this process, built on first use.
const PathMacroTable& PathMacros();
// Builds the table again (tests that change the product folders).
void ReloadPathMacros();

// Expands a leading macro of an ANSI text with the table of this process.
std::string ExpandPathMacro(const char* ansi);

}  // namespace kov
