// The engine object of KovPageW.dll (GetDLLObject 0x1104): takes target
// lists, scans them one after the other on a thread of its own through the
// scan middle layer of VNAPPMGR.DLL, asks the installed callback for every
// decision and carries out the answer, and ends each session with the
// message "ScanEnd". Targets are files, folders (walked, without following
// links) and drive roots; "MEM" stands for the program files of the running
// processes. Other targets that do not exist ("BOOT", "MAIL" on this
// machine) are reported as not scanned.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "kov/scan_page.h"
#include "kov/win_handles.h"

namespace kovpagew {

// A target list as the engine reads it: the strings up to the first empty
// one, within kScanPageListChars characters.
std::vector<std::wstring> ParseTargetList(const wchar_t* list);

// What the component does with an answer of a decision operation.
// `event_type`: 1 virus found, 4 cleaning failed, 19 backup failed.
int ReactionForAnswer(uint32_t answer, uint16_t event_type);

class ScanPageEngine : public kov::IScanPageEngine {
 public:
  // How long the last Release waits for a running session to end (a client
  // callback may hang); after that the session's thread deletes the engine
  // when it ends, and keeps this library loaded until then.
  static constexpr DWORD kReleaseWaitMs = 30000;
  // How long ScanList waits for the thread of the session before, which may
  // still be in the client's "ScanEnd" callback; after that ScanList answers
  // 0 and drops the list (with any list given while it waited), and the
  // client may give it again later.
  static constexpr DWORD kEarlierSessionWaitMs = 30000;

  explicit ScanPageEngine(DWORD release_wait_ms = kReleaseWaitMs,
                          DWORD earlier_session_wait_ms = kEarlierSessionWaitMs)
      : release_wait_ms_(release_wait_ms), earlier_session_wait_ms_(earlier_session_wait_ms) {}
  virtual ~ScanPageEngine() = default;

  int SetCallerName(const char* name) override;
  int AddRef() override;
  int QueryValue(uint32_t id, uintptr_t* value) override;
  int Release() override;
  int ScanList(const wchar_t* targets, uint32_t application, const char* caller) override;
  int Stop() override;
  int SetCallback(kov::IScanPageCallback* callback) override;
  int GetCallback(kov::IScanPageCallback** callback) override;

 private:
  struct Job {
    std::vector<std::wstring> targets;
    uint32_t application;
  };
  class Session;

  static DWORD WINAPI ThreadMain(void* self);
  void RunSession();
  // The next job, or false (and the session marked ended) when none is left.
  bool NextJob(Job* job);
  // True when the session thread ended within `limit_ms`.
  bool WaitForThread(DWORD limit_ms);

  const DWORD release_wait_ms_;
  const DWORD earlier_session_wait_ms_;
  std::atomic<long> references_{1};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards everything below
  std::string caller_;
  kov::IScanPageCallback* callback_ = nullptr;
  std::deque<Job> jobs_;
  bool running_ = false;
  bool thread_alive_ = false;  // a session thread has not finished
  bool abandoned_ = false;     // released while a session thread hung: it deletes the engine
  HMODULE thread_module_ = nullptr;
  kov::ScopedHandle thread_;
};

}  // namespace kovpagew
