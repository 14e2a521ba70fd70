#include "service_options.h"

#include <cstring>
#include <sstream>

namespace kov {
namespace {

// Reads the text after `prefix` in `word` into `value`; false when `word`
// does not start with `prefix`.
bool ReadTextSwitch(const std::string& word, const char* prefix, std::string* value) {
  const std::size_t length = std::strlen(prefix);
  if (word.compare(0, length, prefix) != 0) return false;
  *value = word.substr(length);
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
    } else if (word == "--no-hub") {
      options.join_hub = false;
    } else if (!ReadTextSwitch(word, "--stop-pending-event=", &options.stop_pending_event)) {
      ReadTextSwitch(word, "--start-pending-event=", &options.start_pending_event);
    }
  }
  return options;
}

}  // namespace kov
