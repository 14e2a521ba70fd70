// KovCrashDemo.exe: a program that crashes on purpose, with the same crash
// reporter as the idle scanner, for the tests and the main job.
//   KovCrashDemo [access | stack | heap | two | raise <hex code>] [--answer ok|cancel]
// "access" (the default) writes through a null pointer; "stack" overflows
// the stack; "heap" damages the C runtime's heap and then writes through a
// null pointer; "two" has two threads write through a null pointer at once;
// "raise" raises the given exception code. --answer has the program press the button of its own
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

volatile int g_keep_going = 1;

// Recurses until the stack is used up.
int UseUpTheStack(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (!g_keep_going) return frame[0];
  return UseUpTheStack(depth + 1) + frame[0];
}

// Writes over the headers and links of blocks of the C runtime's heap of
// many sizes, half of them free, from just before each kept block to past
// its end.
void DamageTheHeap() {
  char* blocks[256];
  for (size_t i = 0; i < 256; ++i) blocks[i] = static_cast<char*>(std::malloc(16 + (i % 64) * 16));
  for (size_t i = 1; i < 256; i += 2) std::free(blocks[i]);
  for (size_t i = 0; i < 256; i += 2) std::memset(blocks[i] - 16, 0xFE, 64 + (i % 64) * 16);
}

void WriteThroughNull() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

HANDLE g_go = nullptr;

DWORD WINAPI CrashWhenTold(void*) {
  ::WaitForSingleObject(g_go, INFINITE);
  WriteThroughNull();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD code = 0;  // 0: access violation
  const char* mode = "access";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "stack") == 0 || std::strcmp(argv[i], "heap") == 0 ||
        std::strcmp(argv[i], "two") == 0) {
      mode = argv[i];
    } else if (std::strcmp(argv[i], "raise") == 0 && i + 1 < argc) {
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
  if (std::strcmp(mode, "stack") == 0) return UseUpTheStack(0);
  if (std::strcmp(mode, "heap") == 0) DamageTheHeap();
  if (std::strcmp(mode, "two") == 0) {
    g_go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE threads[2] = {::CreateThread(nullptr, 0, CrashWhenTold, nullptr, 0, nullptr),
                         ::CreateThread(nullptr, 0, CrashWhenTold, nullptr, 0, nullptr)};
    ::SetEvent(g_go);
    // The process ends from the crash handler; this wait only bounds a failure.
    ::WaitForMultipleObjects(2, threads, TRUE, 600000);
    return 3;
  }
  WriteThroughNull();
  return 0;
}
