/*
 * Turns command-line arguments into SendOptions in two passes that share one index: switches
 * first, then the remaining words joined into the text. The switches end at "--" or at the first
 * word that is not one, so a switch placed after the text becomes part of it. ParseNumber rejects
 * a bad value, and ParseSendOptions turns that into a message for its caller.
 */
#include "send_options.h"

#include <cerrno>
#include <cstdlib>

namespace kov_logsend {

const char kSendUsage[] =
    "Usage: KovLogSend [-l level] [-c category] [-o outputs] [-f file] [-w seconds] text...\n"
    "Writes one line through the suite's debug log, as the suite's modules do.\n"
    "Section DEBUG of KOV.INI decides whether and where it is written.\n"
    "  -l level     1 FATAL, 4 ALERT, 8 WAINNING, 64 ACTION (default), 128 DETAIL\n"
    "  -c category  category bits (default 1)\n"
    "  -o outputs   instead of OUTPUT of KOV.INI: 1 log file, 2 debugger, 4 debug viewer\n"
    "  -f file      instead of LOGNAME of KOV.INI\n"
    "  -w seconds   first wait up to this long for the debug viewer (exit code 1 if none)\n";

namespace {

// A leading sign is refused because strtoull accepts "-1" and wraps it to a huge value.
bool ParseNumber(const std::string& text, unsigned* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  // strtoull sets errno on overflow but does not clear it on success.
  errno = 0;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(text.c_str(), &end, 0);
  // 0x100000000 still parses as 64 bits, so the range test refuses it before the cast could cut it
  // to 0.
  if (errno != 0 || *end != '\0' || number > 0xFFFFFFFFull) return false;
  *value = static_cast<unsigned>(number);
  return true;
}

}  // namespace

// With help set it returns true at once and leaves the text empty, so callers must test help
// first. After false, options may be partly filled.
bool ParseSendOptions(const std::vector<std::string>& args, SendOptions* options, std::string* error) {
  *options = SendOptions();
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "-h" || arg == "-?" || arg == "/?" || arg == "--help") {
      options->help = true;
      return true;
    }
    unsigned* number = arg == "-l"   ? &options->level
                       : arg == "-c" ? &options->category
                       : arg == "-o" ? &options->output_override
                       : arg == "-w" ? &options->wait_viewer_s
                                     : nullptr;
    if (number != nullptr) {
      if (i + 1 >= args.size() || !ParseNumber(args[i + 1], number)) {
        *error = arg + " needs a number";
        return false;
      }
      ++i;
    } else if (arg == "-f") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = "-f needs a file name";
        return false;
      }
      options->file_override = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown switch: " + arg;
      return false;
    } else {
      // A lone "-" also ends up here and begins the text.
      break;
    }
  }
  for (; i < args.size(); ++i) options->text += (options->text.empty() ? "" : " ") + args[i];
  if (options->text.empty()) {
    *error = "no text to log";
    return false;
  }
  return true;
}

}  // namespace kov_logsend
