/*
 * Removes payload blocks from a file's bytes in memory, using a pair of start and end marks per
 * virus name. Load only notes the folder and forgets the old recipes; the first CanClean or Clean
 * after it parses the list through Recipes, and later calls use the map. Writing the result back
 * is the caller's part.
 */
#include "payload_cleaner.h"

#include <fstream>

#include "kov/virus_info.h"

namespace kov {
namespace {

bool FromHex(const std::string& hex, std::string* bytes) {
  if (hex.empty() || hex.size() % 2) return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    std::string pair = hex.substr(i, 2);
    long value = strtol(pair.c_str(), &end, 16);
    if (*end) return false;
    bytes->push_back(static_cast<char>(value));
  }
  return true;
}

}  // namespace

void PayloadCleaner::Load(const std::string& signature_folder) {
  folder_ = signature_folder;
  read_ = false;
  recipes_.clear();
}

const std::map<std::string, PayloadCleaner::Recipe>& PayloadCleaner::Recipes() {
  if (read_) return recipes_;
  // Set before the file is opened, so a missing one is not tried again until the next Load.
  read_ = true;
  std::ifstream file(folder_ + "\\kov-clean.txt");
  std::string line;
  while (std::getline(file, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    Recipe recipe;
    if (FromHex(line.substr(first + 1, second - first - 1), &recipe.first) &&
        FromHex(line.substr(second + 1), &recipe.last))
      recipes_[line.substr(0, first)] = recipe;
  }
  return recipes_;
}

bool PayloadCleaner::CanClean(const std::string& virus) {
  return Recipes().count(OfficialVirusName(virus)) != 0;
}

bool PayloadCleaner::Clean(const std::string& virus, std::string* bytes) {
  const std::map<std::string, Recipe>& recipes = Recipes();
  auto recipe = recipes.find(OfficialVirusName(virus));
  if (recipe == recipes.end()) return false;
  bool cut = false;
  for (;;) {
    // Each pass searches from the front again. It ends because every cut shortens the bytes and
    // FromHex refuses empty marks.
    size_t begin = bytes->find(recipe->second.first);
    if (begin == std::string::npos) break;
    size_t end = bytes->find(recipe->second.last, begin + recipe->second.first.size());
    // Earlier cuts stay in *bytes, so a caller must discard them on false.
    if (end == std::string::npos) return false;
    // With marks AB and CD, "xxAB..CDyy" has begin 2 and end 6: 6 + 2 - 2 = 6 bytes go and "xxyy"
    // stays.
    bytes->erase(begin, end + recipe->second.last.size() - begin);
    cut = true;
  }
  return cut;
}

}  // namespace kov
