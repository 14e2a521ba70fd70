// KovScan.exe, the suite's command-line scanner: scans files and folders
// through the scan middle layer (VNAPPMGR.DLL over clamd), prints every
// result, carries out the action chosen by switch and writes the records of
// VnLog.dll.
//
//   KovScan.exe [/action=ignore|clean|delete] [/killfail=ignore|delete]
//               [/backupfail=ignore|clean|delete|retry] path...
//
// Exit code, the first that applies: 2 the scan could not run or an object
// could not be scanned (even when viruses were found elsewhere), 1 a virus
// was found, 0 every object was scanned and nothing was found.
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "kov/app_manager_loader.h"
#include "kov/debug_log.h"
#include "kov/scan_event_text.h"
#include "kov/scan_session.h"
#include "kov/virus_names.h"
#include "kov/vnlog.h"
#include "kov/wide_text.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

namespace {

constexpr uint32_t kCommandLineApplication = 0x4001;

// Callers pass the current setting as `fallback`, so an unknown word leaves that setting
// unchanged.
int ReactionByName(const std::wstring& name, int fallback) {
  if (name == L"ignore") return kov::kReactIgnore;
  if (name == L"clean") return kov::kReactClean;
  if (name == L"delete") return kov::kReactDelete;
  if (name == L"retry") return kov::kReactRetry;
  return fallback;
}

// Turns the events of a scan into printed lines, counters and log records, and answers them with
// the reactions chosen by switch. That an object is OK shows only when the next one starts without
// a report in between, so OnScanFile prints the verdict on the previous object and wmain must call
// Flush for the last one.
class PrintingCallback : public kov::IVNScanCallback {
 public:
  int action = kov::kReactIgnore, kill_failed = kov::kReactIgnore, backup_failed = kov::kReactIgnore;
  int files = 0, viruses = 0, removed = 0, not_scanned = 0;
  // May stay null, in which case no records are written.
  kov::IVnLog* log = nullptr;
  // Must be set before the scan starts, as OnVirusFound uses it unchecked.
  kov::VirusNames* names = nullptr;

  int __stdcall OnScanFile(kov::VNScanEvent* event) override {
    Flush();
    current_ = event->object;
    ++files;
    return 0;
  }
  // The returned reaction tells the middle layer what to do with the object; what came of it is
  // reported through OnScanResult.
  int __stdcall OnVirusFound(kov::VNScanEvent* event) override {
    ++viruses;
    reported_ = true;
    printf("%s: %s FOUND\n", event->object, names->Name(event->result->virus_id).c_str());
    return action;
  }
  int __stdcall OnScanResult(kov::VNScanEvent* event) override {
    int kind = event->result->result_kind;
    reported_ = true;
    // Cleaned and deleted objects share this one counter, which ends up in the summary as removed.
    if (kind == kov::kScanEventCleaned || kind == kov::kScanEventDeleted) ++removed;
    if (kind == kov::kScanEventNotScanned) {
      ++not_scanned;
      printf("%s: %s (%s)\n", event->object, kov::ScanEventText(kind),
             kov::NotScannedReasonText(event->result->virus_field));
    } else {
      printf("%s: %s\n", event->object, kov::ScanEventText(kind));
    }
    if (log) {
      std::string object = event->object, folder;
      // The search for the last backslash stops at ">>", so separators after it do not count.
      // "C:\a\b.zip>>d\c.txt" gives the folder "C:\a" and the object "b.zip>>d\c.txt".
      size_t slash = object.substr(0, object.find(">>")).find_last_of('\\');
      if (slash != std::string::npos) {
        folder = object.substr(0, slash);
        object = object.substr(slash + 1);
      }
      log->WriteEventRecord(event->result->virus_id, event->result->virus_field, kind, folder.c_str(),
                            object.c_str(), kov::kLogModuleCommandLine, static_cast<uint32_t>(time(nullptr)));
    }
    // Only a failed cleaning asks for a further reaction; other results are answered with 0.
    return kind == kov::kScanEventCleanFailed ? kill_failed : 0;
  }
  int __stdcall OnReserved4(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnBackupFailed(kov::VNScanEvent* event) override {
    printf("%s: no copy in the quarantine folder\n", event->object);
    // The first three failures answer retry and the fourth answers ignore, which keeps a copy that
    // never succeeds from being retried without end. The counter moves only when retry was chosen.
    if (backup_failed == kov::kReactRetry && ++retries_ > 3) return kov::kReactIgnore;
    return backup_failed;
  }
  int __stdcall OnReserved6(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnReserved7(kov::VNScanEvent*) override { return 0; }
  int __stdcall OnReserved8(kov::VNScanEvent*) override { return 1; }
  // Empty because the callback lives on wmain's stack and must not be deleted.
  void __stdcall Destroy() override {}

  // Clears the state after printing, so a second call in a row prints nothing.
  void Flush() {
    if (!current_.empty() && !reported_) printf("%s: OK\n", current_.c_str());
    current_.clear();
    reported_ = false;
  }

 private:
  std::string current_;
  bool reported_ = false;
  int retries_ = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  PrintingCallback callback;
  std::vector<std::wstring> paths;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    // Gives the text after "/name=", or an empty string when the argument is not that switch:
    // "/action=clean" yields "clean" for L"action" and nothing for L"killfail".
    auto value = [&](const wchar_t* name) {
      std::wstring prefix = std::wstring(L"/") + name + L"=";
      return arg.compare(0, prefix.size(), prefix) == 0 ? arg.substr(prefix.size()) : std::wstring();
    };
    if (!value(L"action").empty()) {
      callback.action = ReactionByName(value(L"action"), callback.action);
    } else if (!value(L"killfail").empty()) {
      callback.kill_failed = ReactionByName(value(L"killfail"), callback.kill_failed);
    } else if (!value(L"backupfail").empty()) {
      callback.backup_failed = ReactionByName(value(L"backupfail"), callback.backup_failed);
    } else if (arg == L"/?" || arg == L"-h") {
      printf(
          "KovScan.exe [/action=ignore|clean|delete] [/killfail=ignore|delete] "
          "[/backupfail=ignore|clean|delete|retry] path...\n");
      return 0;
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    fprintf(stderr, "KovScan: no path to scan (KovScan.exe /? for help)\n");
    return 2;
  }
  kov::ScanSession session;
  std::string why;
  // On failure `why` receives what the message below names as failed.
  kov::IVNScanMiddle* middle =
      session.Open(nullptr, kov::ProductConfigFile("Kov"), kCommandLineApplication, &why);
  if (!middle) {
    fprintf(stderr, "KovScan: no scan middle layer: %s failed\n", why.c_str());
    return 2;
  }
  if (!middle->ScanStart(0, kov::kVirusLibraryTag, 0)) {
    fprintf(
        stderr,
        "KovScan: the scan engine did not start (is clamd running? see KovEngine.ini and the debug log)\n");
    return 2;
  }
  kov::VirusNames names;
  callback.names = &names;
  kov::ScopedLibrary log_library(LoadLibraryA(kov::kVnLogLibrary));
  auto query = reinterpret_cast<kov::QueryLogObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(log_library.Get(), "QueryModuleObj")));
  auto release = reinterpret_cast<kov::ReleaseLogObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(log_library.Get(), "ReleaseObj")));
  // Logging is optional: unless the library and both exports are found, `log` stays null and the
  // scan runs without records. Both exports are required up front so that an object obtained here
  // can also be released.
  if (log_library && query && release) callback.log = query();
  // Taken once the engine has started, so the summary's time span leaves out the loading.
  uint32_t start = static_cast<uint32_t>(time(nullptr));

  middle->SetScanCallback(&callback);
  // The targets point into the strings of `paths`, which must therefore stay unchanged while they
  // are in use. The size is in bytes and includes the terminator: "C:\a" has 4 characters, giving
  // (4 + 1) * 2 = 10.
  std::vector<kov::VNScanTarget> targets;
  for (const std::wstring& path : paths)
    targets.push_back({1, 1, static_cast<uint32_t>((path.size() + 1) * sizeof(wchar_t)), path.c_str()});
  middle->ScanTargets(targets.data(), static_cast<uint32_t>(targets.size()));
  middle->ScanFinish();
  // No further OnScanFile comes to print the verdict on the last object, so it is done here,
  // before the totals.
  callback.Flush();

  if (callback.log) {
    // The summary takes its totals from the callback, so it is written after the scan has finished
    // and before the log object is released.
    callback.log->WriteSummaryRecord(start, static_cast<uint32_t>(time(nullptr)), kov::kLogModuleCommandLine,
                                     callback.viruses, callback.removed, callback.files);
    release(callback.log, callback.log);
  }
  printf("scanned %d files: %d viruses found, %d removed, %d not scanned\n", callback.files, callback.viruses,
         callback.removed, callback.not_scanned);
  // Tested before the viruses, so one unscanned object gives 2 even when `viruses` is not 0.
  if (callback.not_scanned) return 2;
  return callback.viruses ? 1 : 0;
}
