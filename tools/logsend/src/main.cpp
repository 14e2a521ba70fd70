// KovLogSend.exe: logs one line through the suite's debug log.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kov/debug_log.h"
#include "kov/debug_view_block.h"
#include "send_options.h"

// kNullTextRefreshOnly goes with main's LogWrite call with a null text, which is made to read
// KOV.INI and not to log a line.
const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

namespace {

// Looks for the viewer's window every 50 ms, so 2 seconds give 40 looks. The last look after the
// loop catches a window that appeared during the final sleep.
bool WaitForViewer(unsigned seconds) {
  for (unsigned waited = 0; waited < seconds * 1000u; waited += 50) {
    if (::FindWindowA(kov::kDebugViewClass, nullptr) != nullptr) return true;
    ::Sleep(50);
  }
  return ::FindWindowA(kov::kDebugViewClass, nullptr) != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  kov_logsend::SendOptions options;
  std::string error;
  if (!kov_logsend::ParseSendOptions(args, &options, &error)) {
    std::fprintf(stderr, "KovLogSend: %s\n%s", error.c_str(), kov_logsend::kSendUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kov_logsend::kSendUsage, stdout);
    return 0;
  }
  int result = 0;
  // A missing viewer only sets the exit code: the line is still logged, since the log may have
  // other outputs.
  if (options.wait_viewer_s != 0 && !WaitForViewer(options.wait_viewer_s)) {
    std::fprintf(stderr, "KovLogSend: no debug viewer appeared within %u s\n", options.wait_viewer_s);
    result = 1;
  }
  kov::LogWrite(nullptr, 0, 0, 0, nullptr);  // read KOV.INI now, not after the refresh interval
  if (options.output_override != 0 || !options.file_override.empty()) {
    kov::LogWrite(options.text.c_str(), options.level, options.category, options.output_override,
                  options.file_override.empty() ? nullptr : options.file_override.c_str());
  } else {
    // The text goes through "%s" so that a percent sign in it is not taken for a format.
    kov::LogPrintEx(options.level, options.category, "%s", options.text.c_str());
  }
  std::printf("KovLogSend: logged \"%s\" at level %u, category 0x%X\n", options.text.c_str(), options.level,
              options.category);
  return result;
}
