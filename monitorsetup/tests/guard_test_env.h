// Test environment of the setup module: a registered product with a debug log
// switched on into a file the test reads, and the services a test creates,
// removed again whatever happens.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "kov_test/temp_dir.h"

namespace guard_test {

// Folder of the running test program (the build's bin folder), which also
// holds Kovguardd.exe.
std::string BinDir();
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

bool MutexExists(const char* name);

}  // namespace guard_test
