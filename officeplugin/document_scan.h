// IOfficeAntiVirus::Scan's work: decides whether the document is scanned,
// builds the suite's environments, services and libraries for this one
// call, scans the file through the scan middle layer, tells the monitor
// service, logs the summary and tears everything down again.
#pragma once

#include <windows.h>
#include <ole2.h>

#define AVVENDOR
#include <msoav.h>

#include <cstddef>

// The record Office hands to Scan, laid out as Office builds it: the size
// and one 32-bit word of flags (fPath is bit 0), then pointer-sized fields.
constexpr size_t kMsoavHwndOffset = 8;  // offset of hwnd on both targets
static_assert(offsetof(MSOAVINFO, cbsize) == 0, "MSOAVINFO layout");
static_assert(offsetof(MSOAVINFO, hwnd) == kMsoavHwndOffset, "MSOAVINFO layout");
static_assert(offsetof(MSOAVINFO, u.pwzFullPath) == kMsoavHwndOffset + sizeof(void*), "MSOAVINFO layout");
static_assert(offsetof(MSOAVINFO, pwzHostName) == kMsoavHwndOffset + 2 * sizeof(void*), "MSOAVINFO layout");
static_assert(offsetof(MSOAVINFO, pwzOrigURL) == kMsoavHwndOffset + 3 * sizeof(void*), "MSOAVINFO layout");
static_assert(sizeof(MSOAVINFO) == kMsoavHwndOffset + 4 * sizeof(void*), "MSOAVINFO layout");

namespace kov {

// The steps of one run, in the order they are taken.
enum ScanStep {
  kStepRestartCheck,  // RunOnce and NetConfig.ini
  kStepEnvironment,   // VNAPPMGR.DLL, the manager, the configuration file, the Office environment
  kStepSettings,      // the settings, the log and suite environments
  kStepSwitchCheck,   // "Office" in a switched-off list
  kStepMiddleLayer,   // the engine handle and the scan middle layer
  kStepCommon,        // VnCommon.dll: language and virus-information services
  kStepHub,           // the hub connection and the "scan begins" notice
  kStepLogLibrary,    // VnLog.dll and its log object
  kStepScanStart,     // the virus library tag and ScanStart
  kStepScanTargets,   // the document scanned
  kStepScanFinish,    // ScanFinish
  kStepSummary,       // the summary, the log object's release, "scan ends", the hub closed
  kStepTearDown,      // objects released, libraries unloaded
  kScanStepCount
};

// Milliseconds spent in each step, added up over the runs that were given
// the record (the benchmark's view inside a run).
struct ScanStepTimes {
  double ms[kScanStepCount] = {};
};

// S_OK (not scanned, or no virus), S_FALSE (virus removed) or E_FAIL (virus
// left). `module` is VnDocGuard.dll (its folder and dialog templates).
HRESULT ScanDocument(HINSTANCE module, const MSOAVINFO* info, ScanStepTimes* times = nullptr);

}  // namespace kov
