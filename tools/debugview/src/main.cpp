// KovDebugView.exe: watches the suite's debug log lines sent to the debug viewer.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "debug_view_window.h"
#include "kov/debug_view_block.h"
#include "view_options.h"

namespace {

// Only posts the request and does not wait, so 0 means that a viewer was asked to close, not that
// it has already ended.
int StopRunningViewer() {
  const HWND window = ::FindWindowA(kov::kDebugViewClass, nullptr);
  if (window == nullptr) {
    std::printf("KovDebugView: no debug viewer is running\n");
    return 1;
  }
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  std::printf("KovDebugView: asked the running debug viewer to close\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  kov_debugview::ViewOptions options;
  std::string error;
  if (!kov_debugview::ParseViewOptions(args, &options, &error)) {
    std::fprintf(stderr, "KovDebugView: %s\n%s", error.c_str(), kov_debugview::kViewUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kov_debugview::kViewUsage, stdout);
    return 0;
  }
  // Must come before the check for a running viewer, which would otherwise end a -stop call with
  // code 3.
  if (options.stop) return StopRunningViewer();
  // Keeps to one viewer at a time, so the lookup by class name in StopRunningViewer has a single
  // window to find.
  if (::FindWindowA(kov::kDebugViewClass, nullptr) != nullptr) {
    std::fprintf(stderr, "KovDebugView: another debug viewer is already running (use -stop to close it)\n");
    return 3;
  }
  kov_debugview::DebugViewWindow viewer(options);
  if (!viewer.Create(SW_SHOWNORMAL)) {
    std::fprintf(stderr, "KovDebugView: cannot create the window (error %lu)\n", ::GetLastError());
    return 4;
  }
  // Gives 0 or 1; codes 2 to 4 mean that the viewer never started.
  return viewer.Run();
}
