// Helpers of the plug-in's tests: the DLL's exports, its registration, and
// a document scan through real COM on a thread of its own.
#pragma once

#include <windows.h>
#include <ole2.h>

#define AVVENDOR
#include <msoav.h>

#include <string>

namespace office_test {

// The plug-in's settings in the suite's configuration file.
struct OfficeSettings {
  int virus = 2, kill_fail = 2, backup_fail = 3;
  int monitor_on = 1, office_on = 1, log_on = 1;
  std::string switched_off;  // item 2 of the suite's switched-off lists
};

// VnConfig.cfg's text (config_text.h) holding `settings`.
std::string ConfigText(const OfficeSettings& settings);

constexpr char kPluginDll[] = "VnDocGuard.dll";
constexpr char kClsidText[] = "{B3A8E1D7-6C2F-4E95-A0D4-9F7B2C5E1A63}";

// Calls one of the DLL's exports (DllRegisterServer, ...); E_NOTIMPL when
// the DLL or the export is missing.
HRESULT CallPluginExport(const char* name);

// Scans `path` the way Office does: CoCreateInstance of the class on a new
// apartment thread, IOfficeAntiVirus::Scan with fPath set. The thread keeps
// running (dialogs) until Wait.
class ScanThread {
 public:
  explicit ScanThread(const std::wstring& path, bool file_path = true);
  ~ScanThread();
  ScanThread(const ScanThread&) = delete;
  ScanThread& operator=(const ScanThread&) = delete;

  DWORD Id() const { return id_; }
  HANDLE Handle() const { return thread_; }
  // Scan's answer; E_ABORT when the thread did not end within `wait_ms`.
  HRESULT Wait(DWORD wait_ms = 120000);

 private:
  static DWORD WINAPI Run(void* self);

  std::wstring path_;
  bool file_path_;
  HRESULT result_ = E_PENDING;
  HANDLE thread_ = nullptr;
  DWORD id_ = 0;
};

// Scan on a scan thread, waited for.
HRESULT ScanNow(const std::wstring& path);

}  // namespace office_test
