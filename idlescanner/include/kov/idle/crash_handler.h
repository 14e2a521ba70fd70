// The program's handler for unhandled exceptions. One static object, built
// before the program's main runs and torn down after it, installs itself as
// the process's unhandled-exception filter (unless "Notry" in section "Debug"
// of the product's Kov.ini is set). On the first crash it asks the user,
// writes a minidump and a text report into the crash folder and hands both to
// the suite's alert program Herald.Exe through a UTF-16 INI file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "kov/idle/crash_report.h"

namespace kov {

struct CrashHandlerSettings {
  bool install = true;          // install the filter ("Notry" was 0)
  std::string base_path;        // crash base path; ".mdmp" and ".log" are appended. Empty: no files
  std::string support_mail;     // named in the message box
  std::string program_folder;   // Herald.Exe is started from here
  std::string product = "Kov";  // the configuration that holds the report address
  bool pass_on = false;         // answer "continue the search" instead of ending the process
};

// The settings of this machine: "Notry", the crash folder in the product's
// common data folder, the support address ("SupportMail" in section "Crash"
// of Kov.ini) and the running program's folder.
CrashHandlerSettings ReadCrashHandlerSettings();

class CrashHandler {
 public:
  CrashHandler();  // with ReadCrashHandlerSettings()
  explicit CrashHandler(const CrashHandlerSettings& settings);
  ~CrashHandler();  // puts the previous filter back
  CrashHandler(const CrashHandler&) = delete;
  CrashHandler& operator=(const CrashHandler&) = delete;

  // The filter's work for one exception: the message box, the files, the
  // hand-off. Answers EXCEPTION_EXECUTE_HANDLER (or EXCEPTION_CONTINUE_SEARCH
  // with pass_on); a second call answers EXCEPTION_EXECUTE_HANDLER at once.
  LONG Handle(EXCEPTION_POINTERS* pointers);

  // Registers a block of memory for the report's custom data section.
  // Returns false when the table is full or the block is empty.
  bool AddCustomData(const void* address, size_t size);

  bool Installed() const { return installed_; }
  std::string DumpPath() const;
  std::string ReportPath() const;
  // The text of the message box.
  std::string MessageText() const;

  static const char kMessageTitle[];

 private:
  static LONG WINAPI Filter(EXCEPTION_POINTERS* pointers);

  // Writes the dump and the report; returns the files for the alert program.
  std::vector<std::string> WriteFiles(EXCEPTION_POINTERS* pointers) const;
  void HandOff(const std::vector<std::string>& files) const;

  static CrashHandler* active_;
  CrashHandlerSettings settings_;
  LPTOP_LEVEL_EXCEPTION_FILTER previous_ = nullptr;
  bool installed_ = false;
  bool armed_ = true;
  CustomDataBlock custom_[kMaxCustomDataBlocks + 1] = {};
};

}  // namespace kov
