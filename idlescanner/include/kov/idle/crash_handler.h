// The program's handler for unhandled exceptions. One static object, built
// before the program's main runs and torn down after it, installs itself as
// the process's unhandled-exception filter (unless "Notry" in section "Debug"
// of the product's Kov.ini is set). On the first crash it asks the user,
// writes a minidump and a text report into the crash folder and hands both to
// the suite's alert program Herald.Exe through a UTF-16 INI file.
//
// A crashed thread may have no stack left and the heap may be damaged, so the
// faulting thread only hands the exception to a reporter thread started at
// installation and waits for it. The reporter shows the message box and
// writes the files with memory, libraries and texts made ready beforehand.
// The first crash disarms the handler atomically; a crash of another thread
// meanwhile waits for that report, and a crash of the reporter itself ends
// the process at once.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "kov/idle/crash_report.h"
#include "kov/idle/unicode_ini.h"

namespace kov {

struct CrashHandlerSettings {
  bool install = true;          // install the filter ("Notry" was 0)
  std::string base_path;        // crash base path; ".mdmp" and ".log" are appended. Empty: no files
  std::string support_mail;     // named in the message box
  std::string program_folder;   // Herald.Exe is started from here
  std::string product = "Kov";  // the configuration that holds the report address
  bool pass_on = false;         // answer "continue the search" instead of ending the process
  // How long a crashed thread waits for the report (the user's answer included).
  DWORD report_wait_ms = 30 * 60 * 1000;
};

// Writes all `size` bytes of `text` to `file`; false when a write failed or fell short.
bool WriteCrashText(HANDLE file, const char* text, size_t size);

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
  std::string DumpPath() const { return dump_path_; }
  std::string ReportPath() const { return report_path_; }
  // The text of the message box.
  std::string MessageText() const { return message_; }

  static const char kMessageTitle[];

 private:
  static LONG WINAPI Filter(EXCEPTION_POINTERS* pointers);
  static DWORD WINAPI ReporterMain(void* self);

  bool StartReporter();
  void StopReporter();
  LONG Answer() const;
  // On the reporter thread: the message box, the files, the hand-off.
  void Report();
  bool WriteDump() const;
  bool WriteReport();
  void HandOff(const char* const* files, size_t count);

  static CrashHandler* active_;
  CrashHandlerSettings settings_;
  LPTOP_LEVEL_EXCEPTION_FILTER previous_ = nullptr;
  bool installed_ = false;
  volatile LONG armed_ = 1;
  CustomDataBlock custom_[kMaxCustomDataBlocks + 1] = {};

  // The crash, as the faulting thread hands it over.
  EXCEPTION_POINTERS* crash_pointers_ = nullptr;
  DWORD crash_thread_ = 0;
  uintptr_t crash_stack_top_ = 0;

  // Made ready at installation.
  HANDLE crash_event_ = nullptr;  // set by the faulting thread
  HANDLE done_event_ = nullptr;   // set by the reporter when it is done
  HANDLE quit_event_ = nullptr;   // ends an idle reporter
  HANDLE reporter_ = nullptr;
  DWORD reporter_id_ = 0;
  HMODULE dbghelp_ = nullptr;
  void* write_dump_ = nullptr;  // MiniDumpWriteDump
  HMODULE version_ = nullptr;
  VersionFunctions versions_;
  char* memory_ = nullptr;  // the report text and the version buffer
  size_t report_capacity_ = 0;
  char dump_path_[MAX_PATH] = "";
  char report_path_[MAX_PATH] = "";
  char extra_path_[MAX_PATH] = "";  // "Kov.exe.ls" in the temporary folder
  char temp_folder_[MAX_PATH] = "";
  char herald_path_[MAX_PATH] = "";
  char report_address_[260] = "";  // from the configuration, read at installation
  char message_[2048] = "";
  UnicodeIniFile handoff_;
};

}  // namespace kov
