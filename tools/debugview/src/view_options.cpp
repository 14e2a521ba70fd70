/*
 * Turns the command line into a ViewOptions in one pass from left to right, starting from the
 * defaults. The first bad argument ends the pass with an error text, and the options may then be
 * partly filled. When an option is repeated, the last value wins.
 */
#include "view_options.h"

#include <cerrno>
#include <cstdlib>

namespace kov_debugview {

const char kViewUsage[] =
    "Usage: KovDebugView [-o file] [-raw file] [-n lines] [-t seconds] [-q]\n"
    "       KovDebugView -stop\n"
    "Shows every line the suite's debug log sends to the debug viewer (KOV.INI,\n"
    "section DEBUG, OUTPUT with bit 4), in its window and on the console.\n"
    "  -o file      also append each line to this file\n"
    "  -raw file    append each received message block unchanged (2068 bytes)\n"
    "  -n lines     exit after this many lines\n"
    "  -t seconds   exit after this many seconds (exit code 1 if -n was not reached)\n"
    "  -q           print nothing on the console\n"
    "  -stop        close the debug viewer that is running\n";

namespace {

bool ParseCount(const std::string& text, unsigned* value) {
  // strtoul would accept leading blanks and signs and turn "-1" into a huge number, so only digits
  // are let through.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long number = std::strtoul(text.c_str(), nullptr, 10);
  // Where unsigned long has 32 bits, 99999999999 is caught by errno; where it has 64 bits, by the
  // comparison.
  if (errno != 0 || number > 0xFFFFFFFFul) return false;
  *value = static_cast<unsigned>(number);
  return true;
}

}  // namespace

bool ParseViewOptions(const std::vector<std::string>& args, ViewOptions* options, std::string* error) {
  *options = ViewOptions();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "-h" || arg == "-?" || arg == "/?" || arg == "--help") {
      options->help = true;
    } else if (arg == "-q") {
      options->quiet = true;
    } else if (arg == "-stop") {
      options->stop = true;
    } else if (arg == "-o" || arg == "-raw") {
      // An empty name is refused because an empty string in ViewOptions means that no file is
      // wanted. The next argument is taken whatever it looks like, so "-o -q" names a file "-q".
      if (!has_value || args[i + 1].empty()) {
        *error = arg + " needs a file name";
        return false;
      }
      (arg == "-o" ? options->output_file : options->raw_file) = args[++i];
    } else if (arg == "-n" || arg == "-t") {
      unsigned value = 0;
      if (!has_value || !ParseCount(args[i + 1], &value)) {
        *error = arg + " needs a number";
        return false;
      }
      (arg == "-n" ? options->line_limit : options->timeout_s) = value;
      ++i;
    } else {
      *error = "unknown argument: " + arg;
      return false;
    }
  }
  return true;
}

}  // namespace kov_debugview
