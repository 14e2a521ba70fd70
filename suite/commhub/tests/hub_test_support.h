// Helpers of the hub tests: a sink that records what reaches it, child
// processes running the hub tools, and waiting for a client to join.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "kov/hub_client.h"
#include "kov/win_handles.h"

namespace hub_test {

// Generous limits: a message normally arrives in about a millisecond.
constexpr DWORD kWaitMs = 20000;

std::string BinFolder();  // the folder of the test program, CommHub.dll and the tools

struct Received {
  unsigned message;
  bool null_data;
  std::string data;
  DWORD thread_id;
};

class RecordingSink : public kov::IHubSink {
 public:
  explicit RecordingSink(int answer = 0) : answer_(answer) {}
  int __stdcall OnHubMessage(unsigned message, const void* data, int length) override;
  // True once at least `count` messages have arrived (within kWaitMs).
  bool WaitFor(size_t count);
  std::vector<Received> Messages();

 private:
  int answer_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Received> messages_;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  // Runs `program` of the bin folder with `arguments`.
  bool Start(const std::string& program, const std::string& arguments);
  // The exit code, or STILL_ACTIVE when it has not ended within `ms`.
  DWORD Wait(DWORD ms = kWaitMs);
  void Kill();
  // The process id (0 before Start); the handle kept here keeps it from being reused.
  DWORD Id() const { return process_ ? GetProcessId(process_.Get()) : 0; }

 private:
  kov::ScopedHandle process_;
};

// True once a client named `name` is listed (within kWaitMs) or, for
// `listed` false, once it is no longer listed.
bool WaitForListed(const kov::HubClient& hub, const std::string& name, bool listed = true);
bool IsListed(const kov::HubClient& hub, const std::string& name);

// A temporary file name for a tool's output (deleted with the object).
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  const std::string& Path() const { return path_; }
  std::string Text() const;

 private:
  std::string path_;
};

}  // namespace hub_test
