// KovCrashDemo.exe: a program that crashes on purpose, with the same crash
// reporter as the idle scanner, for the tests and the main job.
//   KovCrashDemo [access | raise <hex code>] [--answer ok|cancel]
// "access" (the default) writes through a null pointer; "raise" raises the
// given exception code. --answer has the program press the button of its own
// crash message box (for runs without a user); otherwise it waits for one.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kov/debug_log.h"
#include "kov/idle/crash_handler.h"

const kov::LogProfile kov::kLogProfile = kov::kKovIdleLogProfile;

namespace {

// Built before main, as in the idle scanner.
kov::CrashHandler g_crash_handler;

int g_answer = 0;  // IDOK or IDCANCEL, or 0 to leave the box to the user

// Presses the chosen button of this process's crash message box once it shows.
DWORD WINAPI AnswerMessageBox(void*) {
  for (;;) {
    HWND box = ::FindWindowA("#32770", kov::CrashHandler::kMessageTitle);
    DWORD owner = 0;
    if (box != nullptr) ::GetWindowThreadProcessId(box, &owner);
    if (box != nullptr && owner == ::GetCurrentProcessId()) {
      ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(g_answer, BN_CLICKED),
                     reinterpret_cast<LPARAM>(::GetDlgItem(box, g_answer)));
      return 0;
    }
    ::Sleep(50);
  }
}

}  // namespace

int main(int argc, char** argv) {
  DWORD code = 0;  // 0: access violation
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "raise") == 0 && i + 1 < argc) {
      code = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 16));
    } else if (std::strcmp(argv[i], "--answer") == 0 && i + 1 < argc) {
      ++i;
      g_answer = std::strcmp(argv[i], "cancel") == 0 ? IDCANCEL : IDOK;
    } else if (std::strcmp(argv[i], "access") != 0) {
      std::fprintf(stderr, "usage: KovCrashDemo [access | raise <hex code>] [--answer ok|cancel]\n");
      return 2;
    }
  }
  std::printf("crash handler %s; report %s, dump %s\n",
              g_crash_handler.Installed() ? "installed" : "not installed",
              g_crash_handler.ReportPath().c_str(), g_crash_handler.DumpPath().c_str());
  std::fflush(stdout);
  if (g_answer != 0) ::CloseHandle(::CreateThread(nullptr, 0, AnswerMessageBox, nullptr, 0, nullptr));

  if (code != 0) ::RaiseException(code, 0, 0, nullptr);
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
