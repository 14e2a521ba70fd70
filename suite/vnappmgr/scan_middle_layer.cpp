#include "scan_middle_layer.h"

#include <windows.h>

#include <cstring>
#include <deque>

#include "kov/debug_log.h"
#include "kov/exception_barrier.h"
#include "kov/quarantine_store.h"
#include "kov/virus_info.h"
#include "kov/whole_file.h"
#include "kov/wide_text.h"
#include "container_kind.h"
#include "zip_members.h"
#include "kov/win_handles.h"

namespace kov {

struct ScanMiddleLayer::Object {
  std::wstring path;  // the file on disk
  std::string text;   // the object text of the event (ANSI)
  VNScanResult result = {};
  VNScanEvent event = {};

  Object(std::wstring file, std::string object_text) : path(std::move(file)), text(std::move(object_text)) {
    event.size = sizeof(event);
    event.container = "";
    event.object = text.c_str();
    event.result = &result;
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

namespace {

constexpr int kMaxFolderDepth = 64;

// Why the engine could not scan an object, for kScanEventNotScanned.
uint16_t NotScannedReason(ClamdStatus status) {
  switch (status) {
    case ClamdStatus::kTooLarge:
      return kNotScannedTooLarge;
    case ClamdStatus::kNoEngine:
      return kNotScannedEngineUnreachable;
    case ClamdStatus::kReadFailed:
      return kNotScannedUnreadable;
    case ClamdStatus::kTimeout:
      return kNotScannedTimeout;
    case ClamdStatus::kOverLimits:
      return kNotScannedOverLimits;
    default:
      return kNotScannedEngineError;
  }
}

// The path of a target, ANSI or UTF-16, never read past its byte length.
std::wstring TargetPath(const VNScanTarget& target) {
  if (!target.path || target.byte_length == 0) return std::wstring();
  if (target.wide) {
    const wchar_t* text = static_cast<const wchar_t*>(target.path);
    size_t limit = target.byte_length / sizeof(wchar_t);
    size_t length = 0;
    while (length < limit && text[length]) ++length;
    return std::wstring(text, length);
  }
  const char* text = static_cast<const char*>(target.path);
  size_t length = 0;
  while (length < target.byte_length && text[length]) ++length;
  return ToWide(std::string(text, length));
}

// What tells one version of a file from the next: its size and last write.
struct FileStamp {
  ULONGLONG size = 0;
  FILETIME written = {};
  bool operator==(const FileStamp& other) const {
    return size == other.size && CompareFileTime(&written, &other.written) == 0;
  }
};

bool StampOf(HANDLE file, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  stamp->size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp->written = info.ftLastWriteTime;
  return true;
}

bool StampOf(const std::wstring& path, FileStamp* stamp) {
  ScopedFile file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
  return file && StampOf(file.Get(), stamp);
}

// Reads the whole file through `file`.
bool ReadAll(HANDLE file, ULONGLONG size, std::string* bytes) {
  if (size > 0x7FFFFFFF) return false;
  bytes->resize(static_cast<size_t>(size));
  DWORD got = 0;
  return bytes->empty() || (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr) &&
                            got == bytes->size());
}

}  // namespace

// The files submitted to the pool and not handled yet, in their order. Its
// end waits for every file still being scanned, so no session writes into
// a job that is gone.
class ScanMiddleLayer::Pending {
 public:
  Pending(ClamdClientPool* pool, size_t window) : pool_(pool), window_(window) {}
  ~Pending() {
    for (auto& job : jobs_) pool_->Wait(job.get());
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  bool Full() const { return jobs_.size() >= window_; }
  void Submit(const std::wstring& path) {
    jobs_.emplace_back(new ClamdClientPool::Job());
    jobs_.back()->path = path;
    pool_->Submit(jobs_.back().get());
  }
  // The oldest file once it is scanned, or nullptr when none is left.
  ClamdClientPool::Job* Front() {
    if (jobs_.empty()) return nullptr;
    pool_->Wait(jobs_.front().get());
    return jobs_.front().get();
  }
  void PopFront() { jobs_.pop_front(); }

 private:
  ClamdClientPool* pool_;
  size_t window_;
  std::deque<std::unique_ptr<ClamdClientPool::Job>> jobs_;
};

int __stdcall ScanMiddleLayer::QueryInterface(uint32_t iid, void** out) {
  if (!out) return kCfgErrInvalidArg;
  *out = nullptr;
  if (iid != VNIID_IVNScanMiddle) return kCfgErrNoInterface;
  AddRef();
  *out = static_cast<IVNScanMiddle*>(this);
  return kCfgOk;
}

int __stdcall ScanMiddleLayer::ScanStart(uint32_t /*reserved*/, const char* virus_library_tag,
                                         uint32_t /*reserved2*/) {
  if (scanning_) return 0;  // called from a callback of ScanTargets
  return Guarded("ScanMiddleLayer::ScanStart", 0, [&] {
    started_ = false;
    pool_.reset();
    clamd_.reset();
    if (!virus_library_tag || lstrcmpiA(virus_library_tag, kVirusLibraryTag) != 0) {
      LogPrintLevel(kLogAlert, "ScanMiddleLayer::ScanStart: unknown virus library tag \"%s\"",
                    virus_library_tag ? virus_library_tag : "(null)");
      return 0;
    }
    settings_ = LoadEngineSettings();
    auto clamd = std::make_unique<ClamdClient>(settings_.host, settings_.port, settings_.timeout_ms);
    std::string why;
    if (!clamd->Ping(&why)) {
      LogPrintLevel(kLogAlert,
                    "ScanMiddleLayer::ScanStart: the scan engine (clamd at %s:%d) is not reachable: %s",
                    settings_.host.c_str(), settings_.port, why.c_str());
      return 0;
    }
    clamd_ = std::move(clamd);
    pool_.reset(new ClamdClientPool(settings_.host, settings_.port, settings_.timeout_ms,
                                    settings_.connections, kMaxEngineFailures));
    names_ = VirusNameWriter(VirusNameStorePath());
    cleaner_.Load(settings_.signatures);
    started_ = true;
    LogPrintLevel(kLogAction, "ScanMiddleLayer::ScanStart: clamd at %s:%d, quarantine %s",
                  settings_.host.c_str(), settings_.port, settings_.quarantine.c_str());
    return 1;
  });
}

int __stdcall ScanMiddleLayer::SetScanCallback(IVNScanCallback* callback) {
  callback_ = callback;
  return callback ? 1 : 0;
}

int __stdcall ScanMiddleLayer::ScanTargets(const VNScanTarget* targets, uint32_t count) {
  if (!started_ || scanning_ || (!targets && count)) return 0;
  scanning_ = true;
  int result = Guarded("ScanMiddleLayer::ScanTargets", 0, [&] {
    // Files are scanned ahead by the pool's sessions and handled here, on
    // the caller's thread, one after the other in the order of the targets.
    Pending pending(pool_.get(), 4 * pool_->Sessions() + 4);
    for (uint32_t i = 0; i < count; ++i) {
      if (targets[i].kind != 1) continue;
      std::wstring path = TargetPath(targets[i]);
      if (!path.empty()) ScanPath(path, 0, &pending);
    }
    while (ClamdClientPool::Job* job = pending.Front()) {
      HandleFile(job->path, job->reply);
      pending.PopFront();
    }
    return 1;
  });
  scanning_ = false;
  return result;
}

int __stdcall ScanMiddleLayer::ScanFinish() {
  if (scanning_) return 0;  // called from a callback of ScanTargets
  return Guarded("ScanMiddleLayer::ScanFinish", 0, [&] {
    started_ = false;
    pool_.reset();
    clamd_.reset();
    callback_ = nullptr;
    return 1;
  });
}

void ScanMiddleLayer::ScanPath(const std::wstring& path, int depth, Pending* pending) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // Keep at most the window ahead: handle the oldest first.
    while (pending->Full()) {
      ClamdClientPool::Job* job = pending->Front();
      HandleFile(job->path, job->reply);
      pending->PopFront();
    }
    pending->Submit(path);
    return;
  }
  if (depth >= kMaxFolderDepth || (depth > 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))) return;
  std::wstring folder = path;
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  WIN32_FIND_DATAW found;
  ScopedFind find(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!find) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    ScanPath(folder + L"\\" + name, depth + 1, pending);
  } while (FindNextFileW(find.Get(), &found));
}

int ScanMiddleLayer::Report(Object* object, uint16_t kind) {
  object->result.result_kind = kind;
  return callback_ ? callback_->OnScanResult(&object->event) : 0;
}

void ScanMiddleLayer::ReportNotScanned(Object* object, uint16_t reason) {
  object->result.virus_id = 0;
  object->result.virus_field = reason;
  Report(object, kScanEventNotScanned);
}

void ScanMiddleLayer::HandleFile(const std::wstring& path, const ClamdReply& reply) {
  Object object(path, FromWide(path));
  if (callback_) callback_->OnScanFile(&object.event);
  if (reply.status == ClamdStatus::kClean) {
    // The engine skips what lies beyond its limits inside an archive and
    // still answers clean: an archive over ours was not scanned fully.
    if (reply.head == "PK\3\4" && CheckZipLimits(path, ZipLimits()) == ZipResult::kOverLimits) {
      LogPrintLevel(kLogWarning, "ScanMiddleLayer: %s is over the archive limits, not scanned fully",
                    object.text.c_str());
      ReportNotScanned(&object, kNotScannedOverLimits);
    }
    return;
  }
  if (reply.status != ClamdStatus::kFound) {
    LogPrintLevel(kLogWarning, "ScanMiddleLayer: %s not scanned: %s", object.text.c_str(),
                  reply.detail.c_str());
    ReportNotScanned(&object, NotScannedReason(reply.status));
    return;
  }
  LogPrintLevel(kLogAction, "ScanMiddleLayer: %s holds %s", object.text.c_str(), reply.virus.c_str());
  const char* container = ContainerKindOfFile(path);
  if (container && strcmp(container, "zip") == 0) {
    // Name the members that hold a virus; clamd reports the archive as a whole.
    int named = 0;
    ForEachZipMember(path, ZipLimits(), [&](const std::string& member, const std::string& bytes) {
      ClamdReply inner = clamd_->ScanBytes(bytes.data(), bytes.size());
      if (inner.status != ClamdStatus::kFound) return true;
      Object part(path, object.text + ">>" + member);
      HandleVirus(&part, inner.virus, true);
      ++named;
      return true;
    });
    if (named) return;
  }
  // A container of many files is reported as a whole, never changed.
  HandleVirus(&object, reply.virus, container != nullptr);
}

void ScanMiddleLayer::HandleVirus(Object* object, const std::string& virus, bool in_archive) {
  object->result.virus_id = VirusIdFromName(virus);
  object->result.virus_field = 0;
  if (!names_.Remember(virus))
    LogPrintLevel(kLogWarning, "ScanMiddleLayer: the name %s could not be kept (error %lu)", virus.c_str(),
                  GetLastError());
  object->result.result_kind = kScanEventVirus;
  int reaction = callback_ ? callback_->OnVirusFound(&object->event) : kReactNone;
  if (in_archive && (reaction == kReactClean || reaction == kReactDelete)) {
    Report(object, kScanEventNeedsUnpacking);
    return;
  }
  bool copied = false;
  if (reaction == kReactClean || reaction == kReactDelete)
    reaction = Backup(object, virus, reaction, &copied);
  switch (reaction) {
    case kReactClean: {
      if (CleanFile(object->path, virus)) {
        Report(object, kScanEventCleaned);
        return;
      }
      int second = Report(object, kScanEventCleanFailed);
      // A delete after a clean without a copy asks about the copy again.
      if (second == kReactDelete && !copied) second = Backup(object, virus, kReactDelete, &copied);
      if (second == kReactDelete) {
        DeleteInfected(object);
      } else if (second == kReactGiveUp) {
        Report(object, kScanEventOther);
      } else {
        Report(object, kScanEventIgnored);
      }
      return;
    }
    case kReactDelete:
      DeleteInfected(object);
      return;
    case kReactIgnore:
    case kReactNone:
      Report(object, kScanEventIgnored);
      return;
    default:  // given up, or an answer this layer does not know
      Report(object, kScanEventOther);
      return;
  }
}

int ScanMiddleLayer::Backup(Object* object, const std::string& virus, int reaction, bool* copied) {
  QuarantineStore quarantine(settings_.quarantine);
  for (int attempt = 0; attempt <= kMaxBackupRetries; ++attempt) {
    if (quarantine.Add(object->path, OfficialVirusName(virus), nullptr)) {
      *copied = true;
      return reaction;
    }
    LogPrintLevel(kLogWarning, "ScanMiddleLayer: no copy of %s in the quarantine %s (error %lu)",
                  object->text.c_str(), settings_.quarantine.c_str(), GetLastError());
    VNScanResult saved = object->result;
    object->result.result_kind = kScanEventBackupFailed;
    object->event.no_question = 0;
    int answer = callback_ ? callback_->OnBackupFailed(&object->event) : kReactNone;
    object->result = saved;
    if (answer != kReactRetry) return answer == kReactNone ? kReactIgnore : answer;
  }
  return kReactGiveUp;
}

bool ScanMiddleLayer::CleanFile(const std::wstring& path, const std::string& virus) {
  if (!cleaner_.CanClean(virus)) return false;
  std::string bytes;
  FileStamp before;
  {
    // From the read through the rescan of the cleaned bytes no one else may
    // write the file.
    ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file || !StampOf(file.Get(), &before) || !ReadAll(file.Get(), before.size, &bytes) ||
        !cleaner_.Clean(virus, &bytes))
      return false;
    // Only bytes the engine finds clean replace the file.
    ClamdReply check = clamd_->ScanBytes(bytes.data(), bytes.size());
    if (check.status != ClamdStatus::kClean) return false;
  }
  // A writer that came in after the hold ended: leave its version alone.
  FileStamp now;
  if (!StampOf(path, &now) || !(now == before)) {
    LogPrintLevel(kLogWarning, "ScanMiddleLayer: %s changed while it was cleaned; left as it is",
                  FromWide(path).c_str());
    return false;
  }
  return WriteWholeFile(path, bytes, true);
}

void ScanMiddleLayer::DeleteInfected(Object* object) {
  if (DeleteFileW(object->path.c_str())) {
    Report(object, kScanEventDeleted);
    return;
  }
  LogPrintLevel(kLogWarning, "ScanMiddleLayer: %s cannot be deleted (error %lu)", object->text.c_str(),
                GetLastError());
  Report(object, kScanEventDeleteFailed);
}

}  // namespace kov
