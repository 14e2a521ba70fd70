// Test environment of the setup module: a registered product with a debug log
// switched on into a file the test reads, and the services a test creates,
// removed again whatever happens.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "kov/program_folder.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace guard_test {

// Folder of the running test program (the build's bin folder), which also
// holds Kovguardd.exe.
inline std::string BinDir() { return kov::ProgramFolder(); }
std::string ServiceProgram();  // BinDir()\Kovguardd.exe

// Product "Kov" registered on temporary folders, with KOV.INI logging every
// level to one file that both the test and the services it starts write.
class LoggedProduct {
 public:
  LoggedProduct();
  kov_test::ProductFolders& Folders() { return folders_; }
  std::string LogText() const;
  // Number of lines that contain `text`.
  int CountLines(const std::string& text) const;
  bool HasLine(const std::string& text) const { return CountLines(text) > 0; }

 private:
  kov_test::ProductFolders folders_;
  std::string log_path_;
};

// Removes the named services when the test ends (first stopping them, and
// ending their process when they do not stop), and before it starts.
class ServiceCleanup {
 public:
  explicit ServiceCleanup(std::vector<std::string> names);
  ~ServiceCleanup();
  ServiceCleanup(const ServiceCleanup&) = delete;
  ServiceCleanup& operator=(const ServiceCleanup&) = delete;

 private:
  std::vector<std::string> names_;
};
void RemoveServiceNow(const std::string& name);

// State of a service, or 0 when it does not exist.
DWORD ServiceState(const std::string& name);
// Polls until the service reaches `state`; false after `timeout_ms`.
bool WaitForServiceState(const std::string& name, DWORD state, DWORD timeout_ms);

struct ServiceConfig {
  bool exists = false;
  DWORD type = 0;
  DWORD start_type = 0;
  std::string command_line;
  std::string group;
  std::string dependencies;  // the list joined with '|'
  std::string display_name;
};
ServiceConfig QueryConfig(const std::string& name);

// Replaces the module's waits while it lives and counts them. With
// `really_wait` every wait still pauses as long as asked (for services that
// really change state meanwhile); otherwise each returns at once, so a try
// limit is reached by counting, whatever the machine's load.
class CountedWaits {
 public:
  explicit CountedWaits(bool really_wait);
  ~CountedWaits();
  CountedWaits(const CountedWaits&) = delete;
  CountedWaits& operator=(const CountedWaits&) = delete;
  // Waits of exactly `milliseconds` so far.
  int Count(DWORD milliseconds) const;
};

// A manual-reset event named for the stand-in's "--start-pending-event=" or
// "--stop-pending-event=" switch: the service stays pending until Release()
// (or the destructor) sets it.
class PendingHold {
 public:
  explicit PendingHold(const char* name);
  ~PendingHold() { Release(); }
  PendingHold(const PendingHold&) = delete;
  PendingHold& operator=(const PendingHold&) = delete;
  const std::string& Name() const { return name_; }
  void Release() { ::SetEvent(event_.Get()); }

 private:
  std::string name_;
  kov::ScopedHandle event_;
};

}  // namespace guard_test
