// A hub sink that keeps what reaches it, for a test thread to wait on.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kov/commhub.h"
#include "kov/win_handles.h"

namespace lane {

class HubMessageLog : public kov::IHubSink {
 public:
  HubMessageLog() : arrived_(::CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

  int __stdcall OnHubMessage(unsigned message, const void* data, int length) override {
    std::string bytes;
    if (data && length > 0) bytes.assign(static_cast<const char*>(data), static_cast<size_t>(length));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.emplace_back(message, bytes);
    }
    ::SetEvent(arrived_.Get());
    return Answer(message, bytes);
  }

  // Waits up to `limit_ms` for a message with this id and takes it out;
  // false when none came.
  bool Take(unsigned message, std::string* data, DWORD limit_ms) {
    const DWORD start = ::GetTickCount();
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = messages_.begin(); it != messages_.end(); ++it) {
          if (it->first != message) continue;
          *data = it->second;
          messages_.erase(it);
          return true;
        }
      }
      const DWORD spent = ::GetTickCount() - start;
      if (spent >= limit_ms) return false;
      ::WaitForSingleObject(arrived_.Get(), limit_ms - spent);
    }
  }

 protected:
  // What the sink answers the hub; 0 unless a subclass says otherwise.
  virtual int Answer(unsigned /*message*/, const std::string& /*data*/) { return 0; }

 private:
  std::mutex mutex_;
  std::vector<std::pair<unsigned, std::string>> messages_;
  kov::ScopedHandle arrived_;
};

}  // namespace lane
