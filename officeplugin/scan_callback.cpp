/*
 * Answers the scan middle layer's events for one document and keeps the tally that the scan reads
 * afterwards. Questions about a found virus, a failed removal or a failed backup get the
 * configured reaction, or the user's choice from a dialog. Results update the counters and the
 * last kind and go to the log. Events without the data a handler needs are answered with 0.
 */
#include "scan_callback.h"

#include <ctime>

#include "kov/debug_log.h"
#include "kov/scan_event_text.h"
#include "scan_rules.h"
#include "virus_dialogs.h"

namespace kov {

int __stdcall ScanCallback::OnScanFile(VNScanEvent* event) {
  if (event && event->object && event->object[0]) {
    ++files_;
    // Each reported file starts afresh, so a result kind left by the file before it does not carry
    // over.
    last_kind_ = 0;
  }
  return 0;
}

int __stdcall ScanCallback::OnVirusFound(VNScanEvent* event) {
  if (!event || !event->result) return 0;
  switch (settings_.virus_action) {
    case 0:
      return static_cast<int>(ShowVirusFoundDialog(services_, *event));
    case 1:
      return kReactClean;
    case 2:
      return kReactDelete;
    case 3:
      return kReactIgnore;
    default:
      return kReactClean;
  }
}

int __stdcall ScanCallback::OnScanResult(VNScanEvent* event) {
  // A document the engine could not scan is neither clean nor infected: it
  // leaves the answer as it was, counts no virus and is logged with its reason.
  if (event && event->result && event->result->result_kind == kScanEventNotScanned) {
    const char* object = event->object ? event->object : "";
    LogPrintLevel(kLogAlert, "not scanned: %s (%s)", object,
                  NotScannedReasonText(event->result->virus_field));
    WriteEventRecord(*event);
    return 0;
  }
  // Without a result there is nothing to count or answer.
  if (!event || !event->result) return 0;
  uint16_t kind = event->result->result_kind;
  last_kind_ = kind;
  // A failed removal is a question, not a final result: it sets the last kind but returns before
  // the counters and the log record.
  if (kind == kScanEventCleanFailed) {
    if (settings_.kill_fail_action == 0 || settings_.kill_fail_action == 1)
      return static_cast<int>(ShowRemovalFailedDialog(services_, *event));
    return settings_.kill_fail_action == 2 ? kReactDelete : kReactIgnore;
  }
  ++viruses_;
  if (kind == kScanEventCleaned || kind == kScanEventDeleted) ++removed_;
  WriteEventRecord(*event);
  return (kind == kScanEventNeedsUnpacking || kind == kScanEventOther) ? kReactGiveUp : 0;
}

void ScanCallback::WriteEventRecord(const VNScanEvent& event) {
  // There is no log object until SetLog is called, so results before that are counted but not
  // recorded.
  if (!log_ || settings_.log_on == 0) return;
  std::string folder, file_name;
  SplitObjectPath(event.object ? event.object : "", &folder, &file_name);
  log_->WriteEventRecord(event.result->virus_id, event.result->virus_field, event.result->result_kind,
                         folder.c_str(), file_name.c_str(), kLogModuleOffice,
                         static_cast<uint32_t>(time(nullptr)));
}

int __stdcall ScanCallback::OnBackupFailed(VNScanEvent* event) {
  // An event marked no_question must not open a dialog, nor does it get the configured reaction.
  if (!event || event->no_question) return 0;
  switch (settings_.backup_fail_action) {
    case 0:
      return static_cast<int>(ShowBackupFailedDialog(services_, *event));
    case 1:
      return kReactClean;
    case 2:
      return kReactDelete;
    default:
      return kReactIgnore;
  }
}

}  // namespace kov
