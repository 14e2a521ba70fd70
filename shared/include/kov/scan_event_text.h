// The words for a scan event's type (kScanEvent* of kov/appmgr.h, also the
// event type of VnLog.dll's records), as the suite's programs print them.
#pragma once

namespace kov {

// "virus found", "ignored", "cleaned", "cannot be cleaned", "deleted",
// "cannot be deleted", "inside an archive", "not handled", "backup failed",
// "could not be scanned"; "other" for any other type.
const char* ScanEventText(int type);

// Why an object could not be scanned (kNotScanned* of kov/appmgr.h): "too
// large for the engine", "engine error", "engine did not answer in time",
// "file cannot be read", "engine not reachable", "archive over a scan limit";
// "unknown reason" for any other value.
const char* NotScannedReasonText(int reason);

}  // namespace kov
