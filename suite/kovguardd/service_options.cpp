#include "service_options.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace kov {
namespace {

// Reads the number after `prefix` in `word` into `value`; false when `word`
// does not start with `prefix`.
bool ReadNumberSwitch(const std::string& word, const char* prefix, unsigned* value) {
  const std::size_t length = std::strlen(prefix);
  if (word.compare(0, length, prefix) != 0) return false;
  *value = static_cast<unsigned>(std::strtoul(word.c_str() + length, nullptr, 10));
  return true;
}

}  // namespace

ServiceOptions ParseServiceOptions(const char* command_line) {
  ServiceOptions options;
  std::istringstream words(command_line ? command_line : "");
  std::string word;
  while (words >> word) {
    if (word == "--no-mutex") {
      options.create_mutexes = false;
    } else if (!ReadNumberSwitch(word, "--stop-pending-ms=", &options.stop_pending_ms)) {
      ReadNumberSwitch(word, "--start-pending-ms=", &options.start_pending_ms);
    }
  }
  return options;
}

}  // namespace kov
