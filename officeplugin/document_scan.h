// IOfficeAntiVirus::Scan's work: decides whether the document is scanned,
// builds the suite's environments, services and libraries for this one
// call, scans the file through the scan middle layer, tells the monitor
// service, logs the summary and tears everything down again.
#pragma once

#include <windows.h>
#include <ole2.h>

#define AVVENDOR
#include <msoav.h>

namespace kov {

// S_OK (not scanned, or no virus), S_FALSE (virus removed) or E_FAIL (virus
// left). `module` is VnDocGuard.dll (its folder and dialog templates).
HRESULT ScanDocument(HINSTANCE module, const MSOAVINFO* info);

}  // namespace kov
