/*
 * Gives the hub tests ways to observe work done on other threads and in other processes. Sink
 * calls from the hub's thread are stored under a mutex and signalled to the waiting test thread,
 * which then takes a copy. Tools are started from the test's own folder, and the hub's client list
 * is polled until a name appears or goes.
 */
#include "hub_test_support.h"

#include <chrono>

#include "kov/program_folder.h"
#include "kov/tick_count.h"
#include "kov_test/temp_dir.h"

namespace hub_test {

std::string BinFolder() { return kov::ProgramFolder(); }

int RecordingSink::OnHubMessage(unsigned message, const void* data, int length) {
  Received received{message, data == nullptr, std::string(), GetCurrentThreadId()};
  // A negative length would turn into a huge size_t in assign.
  if (data && length > 0) received.data.assign(static_cast<const char*>(data), length);
  {
    // The inner block frees the lock before the notify, so a woken waiter can take it at once.
    std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(std::move(received));
  }
  arrived_.notify_all();
  return answer_;
}

bool RecordingSink::WaitFor(size_t count) {
  std::unique_lock<std::mutex> guard(lock_);
  // The condition is tested before sleeping, so messages that came before the call count too.
  return arrived_.wait_for(guard, std::chrono::milliseconds(kWaitMs),
                           [&] { return messages_.size() >= count; });
}

std::vector<Received> RecordingSink::Messages() {
  std::lock_guard<std::mutex> guard(lock_);
  return messages_;
}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Start(const std::string& program, const std::string& arguments) {
  std::string command = "\"" + BinFolder() + "\\" + program + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  process_.Reset(info.hProcess);
  return true;
}

DWORD ChildProcess::Wait(DWORD ms) {
  if (!process_) return STILL_ACTIVE;
  if (WaitForSingleObject(process_.Get(), ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.Get(), &code);
  return code;
}

void ChildProcess::Kill() {
  if (!process_) return;
  if (WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.Get(), 99);
    // TerminateProcess can return before the process is gone, hence the second wait.
    WaitForSingleObject(process_.Get(), kWaitMs);
  }
  process_.Reset();
}

namespace {
struct Search {
  const std::string* name;
  bool found;
};
// Compares without case, so "hubtest.peer" matches a client listed as "HubTest.Peer".
int __stdcall FindName(const char* name, void* context) {
  auto* search = static_cast<Search*>(context);
  if (lstrcmpiA(name, search->name->c_str()) == 0) search->found = true;
  return 1;
}
}  // namespace

bool IsListed(const kov::HubClient& hub, const std::string& name) {
  Search search{&name, false};
  hub.EnumClients(FindName, &search);
  return search.found;
}

bool WaitForListed(const kov::HubClient& hub, const std::string& name, bool listed) {
  ULONGLONG deadline = kov::TickCount64() + kWaitMs;
  while (IsListed(hub, name) != listed) {
    if (kov::TickCount64() >= deadline) return false;
    Sleep(20);
  }
  return true;
}

OutputFile::OutputFile() {
  char folder[MAX_PATH];
  char file[MAX_PATH];
  GetTempPathA(sizeof(folder), folder);
  GetTempFileNameA(folder, "hub", 0, file);
  path_ = file;
  // GetTempFileNameA has created the file to reserve the name; it goes so that a file found later
  // comes from the tool.
  DeleteFileA(path_.c_str());
}

OutputFile::~OutputFile() { DeleteFileA(path_.c_str()); }

std::string OutputFile::Text() const { return kov_test::ReadFileText(path_); }

}  // namespace hub_test
