// The three questions of a document scan: virus found (203), removal failed
// (204) and backup failed (202). Each runs modally without an owner window,
// translated by the language service, and returns the reaction code of the
// button pressed.
#pragma once

#include <windows.h>

#include "kov/appmgr.h"
#include "scan_callback.h"

namespace kov {

// 1152 remove (257), 1153 delete (258), 1154 or Escape ignore (256).
INT_PTR ShowVirusFoundDialog(const DialogServices& services, const VNScanEvent& event);
// 1153 delete (258), 1154 ignore (256); Escape does nothing.
INT_PTR ShowRemovalFailedDialog(const DialogServices& services, const VNScanEvent& event);
// 1105 retry (4096), 1231 remove (257), 1153 delete (258), 1154 ignore (256);
// 1075 starts the quarantine setup and leaves the dialog open; Escape does
// nothing.
INT_PTR ShowBackupFailedDialog(const DialogServices& services, const VNScanEvent& event);

// Starts "<folder>\KOVSTORE.EXE /SETUP", the program path quoted so that a
// folder with spaces cannot start another program. Nothing for an empty folder.
void StartQuarantineSetup(const std::string& module_folder);

}  // namespace kov
