// CNotesScanSink: the callback sink the scan middle layer calls while it
// scans one extracted attachment. It answers from the settings, the
// remembered answers or the prompts, writes the report's outcome lines,
// counts what happened to the attachment and feeds VnLog.dll and the monitor
// service (messages 505 and 506).
#pragma once

#include <cstdint>
#include <string>

#include "kov/appmgr.h"
#include "kov/hub_client.h"
#include "kov/vnlog.h"
#include "kov/win_handles.h"
#include "scan_types.h"

namespace kov::notesift {

// Hub messages to the monitor service at scan start and end.
constexpr unsigned kHubScanStarted = 505;
constexpr unsigned kHubScanEnded = 506;
constexpr char kMonitorService[] = "KOVGUARDD.EXE";
constexpr char kHubClientName[] = "VnNotes";

class CNotesScanSink : public IVNScanCallback {
 public:
  CNotesScanSink();
  ~CNotesScanSink();
  CNotesScanSink(const CNotesScanSink&) = delete;
  CNotesScanSink& operator=(const CNotesScanSink&) = delete;

  // Before each scan: copies the request, keeps the result pointer.
  void SetRequest(const ST_ScanRequest& request);

  int __stdcall OnScanFile(VNScanEvent* event) override;  // OnObjectName
  int __stdcall OnVirusFound(VNScanEvent* event) override;
  int __stdcall OnScanResult(VNScanEvent* event) override;  // OnActionResult
  int __stdcall OnReserved4(VNScanEvent*) override { return 0; }
  int __stdcall OnBackupFailed(VNScanEvent* event) override;
  int __stdcall OnReserved6(VNScanEvent*) override { return 0; }
  int __stdcall OnReserved7(VNScanEvent*) override { return 0; }
  int __stdcall OnReserved8(VNScanEvent*) override { return 1; }
  void __stdcall Destroy() override {}

 private:
  void WriteReport(const std::string& text) const;
  int KillFailedDecision() const;
  std::string FileNameOfRequest() const;

  ST_ScanRequest request_ = {};
  ST_AttachmentResult* result_ = nullptr;
  std::string last_object_;
  uint16_t objects_ = 0, outcomes_ = 0, removed_ = 0;
  uint32_t start_ = 0;
  char folder_[260] = "";
  ScopedLibrary log_library_;
  IVnLog* log_ = nullptr;
  HubClient hub_;
};

// The remembered prompt answers (until the process ends).
struct RememberedAnswers {
  bool virus = false;
  int virus_answer = 0;
  bool backup = false;
  int backup_answer = 0;
};
RememberedAnswers& Remembered();

// The virus name of `virus_id` through the common library, or "UnKnown".
std::string VirusName(uint32_t virus_id);

}  // namespace kov::notesift
