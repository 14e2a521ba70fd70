// The scan middle layer (CreateEnvObject 0x4001): scans files and folders
// through clamd, reports every object, virus and outcome to the caller's
// callback, and carries out the reaction the callback chooses (ignore, clean,
// delete), copying each file into the quarantine folder before changing it.
//
// Per object: OnScanFile; for a virus (its name first kept in the data
// folder's virus name store) OnVirusFound (type 1) and then the
// outcome through OnScanResult: 2 ignored, 3 cleaned, 4 clean failed (answered
// again with delete or ignore), 5 deleted, 6 delete failed, 15 needs
// unpacking (a virus inside a container: an archive, named "archive>>member"
// when its member can be told, or a mailbox; never changed), 16 other
// (given up, undecided), 17 not scanned (the engine could not scan it: too
// large, engine error or time-out, unreadable, engine unreachable, archive
// over a limit; the reason in virus_field, never a virus). A failed backup
// asks OnBackupFailed (type 19): 4096 retries, 257/258 go on without a copy,
// 256 ignores.
//
// Files are scanned ahead over a few clamd sessions at once (KovEngine.ini
// "Connections"), kept open from ScanStart to ScanFinish; every callback is
// still made on the caller's thread, one at a time, in the order of the
// targets (folders in the order FindFirstFile lists them). After
// kMaxEngineFailures engine failures in a row (no connection, time-out,
// broken or error answers) a scan stops asking the engine: every remaining
// object is reported not scanned at once.
#pragma once

#include <memory>
#include <string>

#include "clamd_client.h"
#include "clamd_client_pool.h"
#include "kov/appmgr.h"
#include "kov/engine_settings.h"
#include "kov/virus_name_store.h"
#include "payload_cleaner.h"
#include "ref_counted.h"

namespace kov {

class ScanMiddleLayer : public RefCounted<IVNScanMiddle> {
 public:
  // A run of backup retries stops after this many.
  static constexpr int kMaxBackupRetries = 32;
  static constexpr int kMaxEngineFailures = 3;

  int __stdcall QueryInterface(uint32_t iid, void** out) override;
  int __stdcall ScanStart(uint32_t reserved, const char* virus_library_tag, uint32_t reserved2) override;
  int __stdcall SetScanCallback(IVNScanCallback* callback) override;
  int __stdcall ScanTargets(const VNScanTarget* targets, uint32_t count) override;
  int __stdcall ScanFinish() override;

 private:
  struct Object;  // the event record of one object and what it needs

  class Pending;  // files scanned ahead, in their order

  void ScanPath(const std::wstring& path, int depth, Pending* pending);
  // Reports the file and the engine's answer and carries out the reaction.
  void HandleFile(const std::wstring& path, const ClamdReply& reply);
  void ReportNotScanned(Object* object, uint16_t reason);
  void HandleVirus(Object* object, const std::string& virus, bool in_archive);
  // Copies the file into the quarantine (*copied set); on failure asks the
  // callback. Returns the reaction to carry out (the original one after a
  // copy, else the callback's answer).
  int Backup(Object* object, const std::string& virus, int reaction, bool* copied);
  bool CleanFile(const std::wstring& path, const std::string& virus);
  void DeleteInfected(Object* object);
  int Report(Object* object, uint16_t kind);

  EngineSettings settings_;
  std::unique_ptr<ClamdClient> clamd_;     // for bytes of this thread (members, cleaned files)
  std::unique_ptr<ClamdClientPool> pool_;  // sessions that scan the files ahead
  PayloadCleaner cleaner_;
  VirusNameWriter names_{std::wstring()};  // every name the engine reports, for object 16
  IVNScanCallback* callback_ = nullptr;
  bool started_ = false;
  bool scanning_ = false;  // inside ScanTargets: a callback may not start, finish or nest a scan
};

}  // namespace kov
