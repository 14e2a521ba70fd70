// Command line of KovLogSend.exe.
#pragma once

#include <string>
#include <vector>

namespace kov_logsend {

struct SendOptions {
  unsigned level = 64;           // -l
  unsigned category = 1;         // -c
  unsigned output_override = 0;  // -o: 1 file, 2 debugger, 4 viewer (0: as KOV.INI says)
  std::string file_override;     // -f: log file instead of KOV.INI's
  unsigned wait_viewer_s = 0;    // -w: wait this long for the debug viewer first
  std::string text;              // the remaining arguments, joined by spaces
  bool help = false;
};

// Parses the arguments after the program name; numbers are decimal or 0x hex.
bool ParseSendOptions(const std::vector<std::string>& args, SendOptions* options, std::string* error);

extern const char kSendUsage[];

}  // namespace kov_logsend
