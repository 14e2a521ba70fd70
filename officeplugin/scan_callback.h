// The callback the scan middle layer calls while it scans one document:
// counts files, viruses and removals, keeps the last result kind (Scan's
// answer), writes a log record per result and answers each question with
// the configured reaction or one of the virus dialogs. A document the engine
// could not scan (kScanEventNotScanned) is logged with its reason and changes
// neither the counters nor the answer.
#pragma once

#include <cstdint>
#include <string>

#include "kov/appmgr.h"
#include "kov/language_service.h"
#include "kov/virus_info.h"
#include "kov/vnlog.h"

namespace kov {

// What the callback answers without asking: 0 asks the user; for viruses
// 1 remove, 2 delete, 3 ignore (other values remove); for failed removals
// 0 and 1 ask, 2 delete (other values ignore); for failed backups 1 remove,
// 2 delete (other values ignore).
struct DocScanSettings {
  int virus_action = 0;
  int kill_fail_action = 0;
  int backup_fail_action = 0;
  int log_on = 0;
};

// The services the dialogs use (each may be missing).
struct DialogServices {
  HINSTANCE module = nullptr;  // of the dialog templates
  std::string module_folder;   // where KOVSTORE.EXE lies
  ILanguageService* language = nullptr;
  IVirusInfo* virus_info = nullptr;
};

class ScanCallback : public IVNScanCallback {
 public:
  // Both are read at each call: the scan fills them in after it made the callback.
  ScanCallback(const DocScanSettings& settings, const DialogServices& services)
      : settings_(settings), services_(services) {}

  int __stdcall OnScanFile(VNScanEvent* event) override;
  int __stdcall OnVirusFound(VNScanEvent* event) override;
  int __stdcall OnScanResult(VNScanEvent* event) override;
  int __stdcall OnReserved4(VNScanEvent*) override { return 0; }
  int __stdcall OnBackupFailed(VNScanEvent* event) override;
  int __stdcall OnReserved6(VNScanEvent*) override { return 0; }
  int __stdcall OnReserved7(VNScanEvent*) override { return 0; }
  int __stdcall OnReserved8(VNScanEvent*) override { return 0; }
  // The scan context owns the callback; the middle layer's release is a no-op.
  void __stdcall Destroy() override {}

  void SetLog(IVnLog* log) { log_ = log; }
  IVnLog* Log() const { return log_; }

  uint16_t Viruses() const { return viruses_; }
  uint16_t Removed() const { return removed_; }
  // Files reported plus one (the start value).
  uint16_t Files() const { return files_; }
  uint16_t LastKind() const { return last_kind_; }
  void ResetViruses() { viruses_ = 0; }

 private:
  // The per-file record of `event` (its result is given), when logging is on.
  void WriteEventRecord(const VNScanEvent& event);

  const DocScanSettings& settings_;
  const DialogServices& services_;
  IVnLog* log_ = nullptr;
  uint16_t viruses_ = 0;
  uint16_t removed_ = 0;
  uint16_t files_ = 1;
  uint16_t last_kind_ = 0;
};

}  // namespace kov
