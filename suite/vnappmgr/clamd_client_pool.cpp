#include "clamd_client_pool.h"

#include "kov/critical_section.h"
#include "kov/exception_barrier.h"

namespace kov {
namespace {

using Lock = CriticalSectionLock;

// The longest a caller waits between two looks at its job; a session's own
// waits are bounded by the timeout.
constexpr DWORD kWaitSliceMs = 1000;
// How often a session looks again whether the engine's fate is settled.
constexpr DWORD kSettleMs = 5;

}  // namespace

ClamdClientPool::ClamdClientPool(const std::string& host, int port, int timeout_ms, int sessions,
                                 int max_failures)
    : host_(host),
      port_(port),
      timeout_ms_(timeout_ms),
      max_failures_(max_failures),
      sessions_(sessions > 0 ? sessions : 0) {
  work_.Reset(CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr));
  done_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

ClamdClientPool::~ClamdClientPool() {
  {
    Lock lock(&lock_);
    stopping_ = true;
    queue_.clear();
  }
  if (!threads_.empty()) {
    ReleaseSemaphore(work_.Get(), static_cast<LONG>(threads_.size()), nullptr);
    // Each thread ends after its current file, whose every wait is bounded.
    WaitForMultipleObjects(static_cast<DWORD>(threads_.size()), threads_.data(), TRUE, INFINITE);
    for (HANDLE thread : threads_) CloseHandle(thread);
  }
}

bool ClamdClientPool::EngineFailed(ClamdStatus status) {
  return status == ClamdStatus::kNoEngine || status == ClamdStatus::kTimeout ||
         status == ClamdStatus::kBroken || status == ClamdStatus::kEngineError;
}

void ClamdClientPool::Submit(Job* job) {
  // A session starts when no idle one is left for the file, up to the
  // pool's number: a thread costs milliseconds to start and end, and one
  // document, or files given one at a time, need only one.
  bool another = false;
  {
    Lock lock(&lock_);
    another = threads_.size() < static_cast<size_t>(sessions_) && queue_.size() + 1 > idle_;
  }
  if (another && work_ && done_) {
    HANDLE thread = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    if (thread) {
      Lock lock(&lock_);
      threads_.push_back(thread);
      ++idle_;  // counted before it looks for a file
    }
  }
  if (threads_.empty()) {  // no thread could be started: scan here
    ClamdSession session(host_, port_, timeout_ms_);
    job->reply = session.ScanFile(job->path);
    job->done = true;
    return;
  }
  // Every wake and every signal is a call into the system (under Wine a
  // round trip through its server): only a session that sleeps is woken.
  bool wake = false;
  {
    Lock lock(&lock_);
    queue_.push_back(job);
    if (sleeping_ > 0) {
      --sleeping_;
      wake = true;
    }
  }
  if (wake) ReleaseSemaphore(work_.Get(), 1, nullptr);
}

void ClamdClientPool::Wait(Job* job) {
  for (;;) {
    {
      Lock lock(&lock_);
      awaited_ = job->done ? nullptr : job;
      if (job->done) return;
    }
    WaitForSingleObject(done_.Get(), kWaitSliceMs);
  }
}

DWORD WINAPI ClamdClientPool::ThreadMain(void* pool) {
  static_cast<ClamdClientPool*>(pool)->Work();
  return 0;
}

ClamdClientPool::Job* ClamdClientPool::Take() {
  for (;;) {
    {
      Lock lock(&lock_);
      if (stopping_) return nullptr;
      if (!queue_.empty()) {
        Job* job = queue_.front();
        queue_.pop_front();
        --idle_;
        return job;
      }
      ++sleeping_;
    }
    // Released once for each sleeper Submit takes off the count, and by the
    // destructor.
    WaitForSingleObject(work_.Get(), INFINITE);
  }
}

void ClamdClientPool::Work() {
  ClamdSession session(host_, port_, timeout_ms_);
  while (Job* job = Take()) {
    bool given_up = false;
    for (bool waited = false;; waited = true) {
      // After an engine failure no new file starts while others are still
      // out: their answers decide first whether the engine is given up.
      if (waited) Sleep(kSettleMs);
      Lock lock(&lock_);
      if (stopping_) return;
      given_up = failures_in_a_row_ >= max_failures_;
      if (given_up || failures_in_a_row_ == 0 || asking_ == 0) {
        if (!given_up) ++asking_;
        break;
      }
    }
    ClamdReply reply;
    if (given_up) {
      reply.status = ClamdStatus::kNoEngine;
      reply.detail = "the engine failed " + std::to_string(max_failures_) + " times in a row in this scan";
    } else {
      reply = Guarded("ClamdClientPool", ClamdReply(), [&] { return session.ScanFile(job->path); });
    }
    bool awaited = false;
    {
      Lock lock(&lock_);
      if (!given_up) {
        --asking_;
        failures_in_a_row_ = EngineFailed(reply.status) ? failures_in_a_row_ + 1 : 0;
      }
      job->reply = std::move(reply);
      job->done = true;
      ++idle_;  // counted before the caller hears of the answer
      awaited = job == awaited_;
    }
    if (awaited) SetEvent(done_.Get());
  }
}

}  // namespace kov
