// Several clamd sessions scanning files at once, each on a thread of its own,
// ahead of the caller who takes the answers in the order the files were
// given. clamd scans several streams at once (its MaxThreads); one stream at
// a time would leave it waiting for us.
//
// The pool stops asking the engine after `max_failures` engine failures in a
// row (no connection, time-out, broken or error answers, counted in the order
// they happen): every file taken after that is answered kNoEngine at once.
// After a failure no new file goes out until the ones out have answered, so
// a failing engine is asked max(sessions, max_failures) times in all.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "clamd_client.h"
#include "kov/critical_section.h"
#include "kov/win_handles.h"

namespace kov {

class ClamdClientPool {
 public:
  // One file and, once done, its answer.
  struct Job {
    std::wstring path;
    ClamdReply reply;
    bool done = false;  // under the pool's lock
  };

  ClamdClientPool(const std::string& host, int port, int timeout_ms, int sessions, int max_failures);
  // Waits for the files being scanned (each wait of a session is bounded by
  // the timeout) and ends the sessions; queued files are dropped.
  ~ClamdClientPool();
  ClamdClientPool(const ClamdClientPool&) = delete;
  ClamdClientPool& operator=(const ClamdClientPool&) = delete;

  // Queues `job` (it stays the caller's and must outlive its Wait).
  void Submit(Job* job);
  // Returns when `job` is done. One caller thread at a time.
  void Wait(Job* job);
  // The sessions the pool runs at most; they start with the first files.
  int Sessions() const { return sessions_; }

 private:
  static DWORD WINAPI ThreadMain(void* pool);
  void Work();
  // The next queued job, or nullptr when the pool stops.
  Job* Take();
  static bool EngineFailed(ClamdStatus status);

  std::string host_;
  int port_, timeout_ms_, max_failures_, sessions_;
  CriticalSection lock_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
  int failures_in_a_row_ = 0;
  int asking_ = 0;     // files out at the engine
  size_t idle_ = 0;      // sessions not holding a file
  size_t sleeping_ = 0;  // sessions waiting on `work_` that no one woke yet
  Job* awaited_ = nullptr;  // the job the caller waits for
  ScopedHandle work_;  // semaphore: one per sleeper woken (and one per thread to stop)
  ScopedHandle done_;  // auto-reset: the awaited job is done
  std::vector<HANDLE> threads_;
};

}  // namespace kov
