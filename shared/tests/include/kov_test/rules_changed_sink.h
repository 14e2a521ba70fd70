// A hub sink for tests that stand in for the monitor service: keeps every
// "rules changed" message (219) as its two words, and lets a test wait for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "kov/commhub.h"

namespace kov_test {

class RulesChangedSink : public kov::IHubSink {
 public:
  int __stdcall OnHubMessage(unsigned message, const void* data, int length) override {
    std::lock_guard<std::mutex> lock(lock_);
    if (message == kov::kMsgRulesChanged && length == 8) {
      const auto* words = static_cast<const std::uint32_t*>(data);
      received_.push_back({words[0], words[1]});
    }
    arrived_.notify_all();
    return 0;
  }
  // True once `count` messages arrived (bounded at 20 s).
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(lock_);
    return arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return received_.size() >= count; });
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Received() {
    std::lock_guard<std::mutex> lock(lock_);
    return received_;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> received_;
};

}  // namespace kov_test
