/*
 * Turns the numeric codes of scan events, and of the reasons why a file was not scanned, into
 * short English phrases. Both functions return string literals, which the caller must not free or
 * change. An unknown code gives a general phrase and never null, so the result can be printed
 * directly; a newly added code falls there until it gets its own case.
 */
#include "kov/scan_event_text.h"

#include "kov/appmgr.h"

namespace kov {

const char* ScanEventText(int type) {
  switch (type) {
    case kScanEventVirus:
      return "virus found";
    case kScanEventIgnored:
      return "ignored";
    case kScanEventCleaned:
      return "cleaned";
    case kScanEventCleanFailed:
      return "cannot be cleaned";
    case kScanEventDeleted:
      return "deleted";
    case kScanEventDeleteFailed:
      return "cannot be deleted";
    case kScanEventNeedsUnpacking:
      return "inside an archive";
    case kScanEventOther:
      return "not handled";
    case kScanEventNotScanned:
      return "could not be scanned";
    case kScanEventBackupFailed:
      return "backup failed";
    default:
      return "other";
  }
}

const char* NotScannedReasonText(int reason) {
  switch (reason) {
    case kNotScannedTooLarge:
      return "too large for the engine";
    case kNotScannedEngineError:
      return "engine error";
    case kNotScannedTimeout:
      return "engine did not answer in time";
    case kNotScannedUnreadable:
      return "file cannot be read";
    case kNotScannedEngineUnreachable:
      return "engine not reachable";
    case kNotScannedOverLimits:
      return "archive over a scan limit";
    default:
      return "unknown reason";
  }
}

}  // namespace kov
