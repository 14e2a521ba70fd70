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

// S_OK (not scanned, or no virus), S_FALSE (virus removed) or E_FAIL (virus
// left). `module` is VnDocGuard.dll (its folder and dialog templates).
HRESULT ScanDocument(HINSTANCE module, const MSOAVINFO* info);

}  // namespace kov
