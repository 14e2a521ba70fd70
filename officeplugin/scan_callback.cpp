#include "scan_callback.h"

#include <ctime>

#include "scan_rules.h"
#include "virus_dialogs.h"

namespace kov {

int __stdcall ScanCallback::OnScanFile(VNScanEvent* event) {
  if (event && event->object && event->object[0]) {
    ++files_;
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
  uint16_t kind = last_kind_;
  if (event && event->result) {
    kind = event->result->result_kind;
    last_kind_ = kind;
  }
  if (kind == kScanEventCleanFailed) {
    if (settings_.kill_fail_action == 0 || settings_.kill_fail_action == 1)
      return event ? static_cast<int>(ShowRemovalFailedDialog(services_, *event)) : kReactIgnore;
    return settings_.kill_fail_action == 2 ? kReactDelete : kReactIgnore;
  }
  ++viruses_;
  if (kind == kScanEventCleaned || kind == kScanEventDeleted) ++removed_;
  if (log_ && event && event->result && settings_.log_on != 0) {
    std::string folder, file_name;
    SplitObjectPath(event->object ? event->object : "", &folder, &file_name);
    log_->WriteEventRecord(event->result->virus_id, event->result->virus_field, kind, folder.c_str(),
                           file_name.c_str(), kLogModuleOffice, static_cast<uint32_t>(time(nullptr)));
  }
  return (kind == kScanEventNeedsUnpacking || kind == kScanEventOther) ? kReactGiveUp : 0;
}

int __stdcall ScanCallback::OnBackupFailed(VNScanEvent* event) {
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
