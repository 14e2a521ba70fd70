// ScanNote: extract every attachment of a mail note, have the engine scan it
// through the scan middle layer, and put cleaned files (or the notice file in
// place of deleted ones) back with the scan report.
#include "scan_note.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "attachment_name.h"
#include "daily_log.h"
#include "kov/app_manager_loader.h"
#include "kov/cfg_manager.h"
#include "kov/paths.h"
#include "kov/plugin_factory.h"
#include "kov/scan_event_text.h"
#include "kov/whole_char_cut.h"
#include "module_state.h"
#include "notes_scan_sink.h"
#include "resource.h"
#include "trace_log.h"

namespace kov::notesift {
namespace {

using namespace kov::notes;

// Takes one mail note from its attachments to a saved note with the replacements in it.
// ScanNoteAttachments loads the environment and the settings, ScanAttachment extracts and scans
// one attachment after the other, and what CNotesScanSink reports about an infected one goes into
// the report's list. ReplaceAttachments works from that list once the loop is over, so the note
// does not change while its attachments are being numbered. Libraries, settings and folders sit in
// the process-wide State(), which the dialogs read too, so calls must not overlap.
constexpr uint32_t kNotesApplication = 0x400D;
// The dialogs add their template id to this block to find their own texts: dialog 102 uses 2200000
// + 102 = 2200102.
constexpr unsigned kLanguageBlock = 2200000;

// Makes `folder` current for its life, then the one before.
class CurrentFolder {
 public:
  // The current folder belongs to the whole process, so the old one has to come back even when
  // PrepareEnvironment returns early; the destructor sees to that.
  explicit CurrentFolder(const std::string& folder) {
    GetCurrentDirectoryA(sizeof(old_), old_);
    SetCurrentDirectoryA(folder.c_str());
  }
  ~CurrentFolder() { SetCurrentDirectoryA(old_); }

 private:
  char old_[MAX_PATH] = "";
};

std::string ToNative(const char* lmbcs) {
  char out[1024] = "";
  NotesTranslate(kTranslateToNative, lmbcs, static_cast<uint16_t>(strlen(lmbcs)), out, sizeof(out));
  return out;
}

// Reserves three bytes for each native one plus a terminator, so a 10-byte name gets 31, then cuts
// the string to the length NotesTranslate returned. The output size is capped at 0xFFFF because it
// is passed as 16 bits; a larger one would wrap to a small number.
std::string ToLmbcs(const std::string& native) {
  std::string out(native.size() * 3 + 1, '\0');
  uint16_t length = NotesTranslate(kTranslateToLmbcs, native.c_str(), static_cast<uint16_t>(native.size()),
                                   &out[0], static_cast<uint16_t>(std::min<size_t>(out.size(), 0xFFFF)));
  out.resize(length);
  return out;
}

// Steps 2-5: virus library tag, common library, middle layer. 0 or -3.
int PrepareEnvironment(std::string* tag) {
  ModuleState& state = State();
  char install[MAX_PATH] = "";
  GetInstallPath("Kov", install, sizeof(install));
  // What an earlier call kept belongs to the install folder it came from.
  if (state.environment_folder != install) ReleaseEnvironment();
  state.install_folder = install;
  char buffer[41] = "";
  GetPrivateProfileStringA("product", "viruslibtag", "", buffer, sizeof(buffer),
                           (state.install_folder + "\\VLTag.ini").c_str());
  if (!buffer[0]) {
    KOV_TRACE(0, "ERROR: can not get viruslibtag");
    return -3;
  }
  *tag = buffer;
  CurrentFolder current(state.install_folder);
  // Set before the loads, so that even a half-finished environment is tied to its folder: if a
  // later step fails, the next call can still tell whether what is loaded came from another
  // install.
  state.environment_folder = state.install_folder;
  if (!state.common_library) {
    state.common_library.Reset(LoadLibraryA((state.install_folder + "\\VNCOMMON.DLL").c_str()));
    if (!state.common_library) {
      KOV_TRACE(0, "加载VNCommon失败");
      return -3;
    }
  }
  auto get_object = reinterpret_cast<GetDLLObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(state.common_library.Get(), "GetDLLObject")));
  state.virus_info =
      get_object ? static_cast<IVirusInfo*>(StepBackObject(get_object(kVnCommonVirusInfo, 0))) : nullptr;
  state.language = get_object
                       ? static_cast<ILanguageService*>(StepBackObject(get_object(kLanguageServiceObject, 0)))
                       : nullptr;
  if (!state.virus_info || !state.language) {
    KOV_TRACE(0, "加载GetDLLObject函数失败");
    return -3;
  }
  state.virus_info->InitEnv(nullptr);
  state.language->SetLanguageFolder((state.install_folder + "\\LANGUAGE\\").c_str());
  state.language->SelectBlock(kLanguageBlock);
  state.language->SetCodePage(static_cast<unsigned>(ReadProductIniInt(
      "language.ini", "LANGUAGE", "CodePage", static_cast<int>(state.language->DefaultCodePage()), "Kov")));
  if (!state.session.Middle()) {
    std::string why;
    if (!state.session.Open(state.install_folder.c_str(), ProductConfigFile("Kov"), kNotesApplication,
                            &why)) {
      // The choice of trace line hangs on this exact text, so it must stay the same as the one
      // session.Open puts in `why`.
      KOV_TRACE(0, why == "creating the scan middle layer" ? "加载中间层失败" : "InitVNAppMgr失败");
      return -3;
    }
  }
  return 0;
}

// Step 6: the settings. 0, or -6 with its trace line.
int ReadSettings(ST_ScanNotesParam* param) {
  ModuleState& state = State();
  IVNCfgInfo* root = state.session.Environment() ? state.session.Environment()->GetConfig() : nullptr;
  // Writes `*value` only after a good read. A missing configuration root counts as a failed read,
  // so it also ends in a trace line and -6.
  auto read = [&](uint32_t item, int* value, const char* failure) {
    int32_t v = 0;
    if (!root || root->ReadInt(item, &v, nullptr) != kCfgOk) {
      KOV_TRACE(0, failure);
      return false;
    }
    *value = v;
    return true;
  };
  if (!read(10, &state.method_virus, "读取配置VN_LOTUSNOTES_CFG_METHOD_FINDVIURS项错误")) return -6;
  // Setting 0 means ask. With 2, bAskVirus becomes 0 and the sink answers 258 (delete) without a
  // prompt; it finds the flag through the `param` pointer in the result record.
  param->bAskVirus = state.method_virus == 0 ? 1 : 0;
  if (!read(11, &state.method_kill_failed, "读取配置VN_LOTUSNOTES_CFG_METHOD_KILLFAILED项错误")) return -6;
  if (!read(109, &state.method_backup_fail, "读取配置VN_LOTUSNOTES_CFG_BACKUP_FAIL_METHOD项错误")) return -6;
  param->bAskBackupFail = state.method_backup_fail == 0 ? 1 : 0;
  {
    // Uses a reader of its own instead of `read`, because a failure here gives -1 and does not
    // stop the scan.
    CVnCfgManager reader;
    const uint32_t log_path[] = {0x4001, 2, 0};
    state.hub_logging =
        reader.Initialize("Kov", 0, state.install_folder.c_str()) ? reader.GetItemInt(log_path, 33, -1) : -1;
    reader.Uninitialize();
  }
  // `direction` starts at 1 so that a dwDirection other than 0 or 1, for which no item is read, is
  // decided by autostart alone. With dwDirection 1, item 20 is read, and a 0 there ends in -6.
  int autostart = 0, direction = 1;
  if (!read(9, &autostart, "读取配置VN_LOTUSNOTES_CFG_AUTOSTART项错误")) return -6;
  if (param->dwDirection == 0 || param->dwDirection == 1) {
    if (!read(param->dwDirection == 0 ? 19 : 20, &direction, "读取配置是否开启发送和接收监控项错误"))
      return -6;
  }
  if (autostart == 0 || direction == 0) {
    KOV_TRACE(0, "读取配置设置的是不开监控,所以关闭不起监控!");
    return -6;
  }
  return 0;
}

void WriteNoticeFile() {
  ScopedFile file(CreateFileA(State().notice_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  std::string text = Text(IDS_NOTICE);
  DWORD written = 0;
  WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void WriteBytes(HANDLE file, const std::string& text) {
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The report record and its list, freed together.
struct ReportDeleter {
  void operator()(ST_NotesScanReport* report) const {
    for (ST_AttachmentEntry* entry = report->head; entry;) {
      ST_AttachmentEntry* next = entry->next;
      free(entry);
      entry = next;
    }
    free(report);
  }
};

// Builds a path-like name for the error log. Note id 2310 appears as 00000906, and a user CN=Mail
// Admin/O=Site as Mail Admin. The subject is added after snprintf, so the size of `head` does not
// cut it.
std::string DisplayName(NoteHandle note, const ST_NotesScanReport& report, const std::string& file_name) {
  char user[kUserNameSize] = "";
  NotesUserName(user);
  uint32_t id = 0;
  NotesNoteInfo(note, kNoteInfoId, &id);
  char head[1024];
  snprintf(head, sizeof(head), "%s: Notes\\%s\\%08X\\%s", Text(IDS_MAIL).c_str(),
           CommonName(ToNative(user)).c_str(), id, CommonName(report.sender).c_str());
  return std::string(head) + "\\" + report.subject + (file_name.empty() ? "\\unknown.att" : "\\" + file_name);
}

// Step 11 for one attachment. False when there are no more.
bool ScanAttachment(NoteHandle note, uint16_t index, ST_ScanNotesParam* param, ST_NotesScanReport* report,
                    CNotesScanSink* sink, HANDLE report_file, LocalNames* local_names, bool* first_written) {
  ModuleState& state = State();
  BlockId block = {};
  char lmbcs_name[kFileNameSize] = "";
  uint32_t size = 0;
  uint16_t attributes = 0, host = 0;
  uint32_t created = 0, modified = 0;
  if (!NotesNextAttachment(note, index, &block, lmbcs_name, &size, &attributes, &host, &created, &modified))
    return false;
  ++report->attachments;
  std::string native_name = ToNative(lmbcs_name);
  std::string native_path = local_names->Reserve(native_name, index);
  // An empty local name is treated as a file error, so it is logged like a failed extraction. The
  // attachment then gets no list entry and stays in the note as it is.
  NotesStatus status = native_path.empty()
                           ? kStatusFileIo
                           : MailExtractMessageAttachment(note, block, ToLmbcs(native_path).c_str());
  if (status != kStatusOk) {
    char description[128];
    snprintf(description, sizeof(description), "hNote:%X,BlockID:%X,ErroCode:%X", note, block.pool, status);
    WriteErrorLogEntry(*report, "MailExtractMessageAttachment", description);
    return true;
  }
  ST_AttachmentResult result = {};
  CopyWholeCharacters(result.name, sizeof(result.name), native_name);
  result.report = report;
  result.param = param;
  // The first name starts the report, and later ones follow a line break. The name gets no line
  // end of its own, since the sink's outcome lines begin with one and "is not infected" continues
  // on the same line.
  if (*first_written) WriteBytes(report_file, "\r\n");
  *first_written = true;
  WriteBytes(report_file, native_name);

  ST_ScanRequest request = {};
  CopyWholeCharacters(request.name, sizeof(request.name), report->subject);
  CopyWholeCharacters(request.path, sizeof(request.path), native_path);
  request.report_file = report_file;
  // The sink keeps this pointer to a local variable, so SetRequest has to run again before each
  // scan; the previous attachment's result no longer exists.
  request.result = &result;
  try {
    sink->SetRequest(request);
    IVNScanMiddle* middle = state.session.Middle();
    middle->SetScanCallback(sink);
    // The length counts the terminator: C:\temp\VnNotes\figures.xls has 27 characters and gives
    // 28.
    VNScanTarget target = {1, 0, static_cast<uint32_t>(strlen(request.path) + 1), request.path};
    middle->ScanTargets(&target, 1);
  } catch (...) {
    WriteErrorLogEntry(*report, "FileScanMail", "exception - " + DisplayName(note, *report, native_name));
    DeleteFileA(native_path.c_str());
    return true;
  }
  // No virus can mean two things. If `not_scanned` is set, the sink has already written the reason
  // on its own line and only the line end is missing; otherwise the verdict goes behind the name.
  if (result.viruses == 0) {
    DeleteFileA(native_path.c_str());
    if (result.not_scanned) {
      WriteErrorLogEntry(*report, "ScanTargets",
                         std::string(ScanEventText(kScanEventNotScanned)) + " (" +
                             NotScannedReasonText(result.not_scanned) + "): " + native_name);
      WriteBytes(report_file, "\r\n");
    } else {
      WriteBytes(report_file, ":\t is not infected\r\n");
    }
    return true;
  }
  ++report->infected;
  // ReplaceAttachments attaches the cleaned file from disk, so it is kept here. With two viruses
  // and one cleaning, `handled` is 1 and the file stays.
  if (result.handled > 0)
    ++report->to_replace;
  else
    DeleteFileA(native_path.c_str());
  auto* entry = static_cast<ST_AttachmentEntry*>(calloc(1, sizeof(ST_AttachmentEntry)));
  if (!entry) return true;
  entry->block = block;
  entry->viruses = result.viruses;
  entry->handled = result.handled;
  entry->last_result = result.last_result;
  entry->deleted = result.deleted;
  CopyWholeCharacters(entry->name, sizeof(entry->name), lmbcs_name, CP_UTF8);
  CopyWholeCharacters(entry->virus_name, sizeof(entry->virus_name), result.virus_name);
  CopyWholeCharacters(entry->local_path, sizeof(entry->local_path), native_path);
  ST_AttachmentEntry** tail = &report->head;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
  return true;
}

void LogAttachFailure(NoteHandle note, const ST_NotesScanReport& report, NotesStatus status,
                      const std::string& lmbcs_path, const char* name) {
  char description[kLogEntrySize];
  snprintf(description, sizeof(description), "hNote:%X,ErroCode:%X,LocalPath:%s,InternalName:%s", note,
           status, lmbcs_path.c_str(), name);
  WriteErrorLogEntry(report, "NSFNoteAttachFile", description);
}

void LogNoteFailure(NoteHandle note, const ST_NotesScanReport& report, const char* function,
                    NotesStatus status) {
  char description[64];
  snprintf(description, sizeof(description), "hNote:%X,ErroCode:%X", note, status);
  WriteErrorLogEntry(report, function, description);
}

// Steps 12 and 13: each handled attachment gets its replacement (the cleaned
// file, or the notice in place of a deleted one) attached before the original
// is detached, so a failure leaves the original in the note and the cleaned
// file in the temporary folder. Then the subject mark, the report, and the
// save. The number of attachments replaced in the saved note: 0 when nothing
// could be replaced or the save failed (the mailbox keeps the mail as it was).
int ReplaceAttachments(NoteHandle note, ST_NotesScanReport* report, const std::string& report_path) {
  ModuleState& state = State();
  std::vector<ST_AttachmentEntry*> replaced;
  for (ST_AttachmentEntry* entry = report->head; entry; entry = entry->next) {
    if (entry->handled == 0) continue;
    // A deleted figures.xls comes back as figures.xls.txt holding the notice text; a cleaned file
    // keeps its name.
    std::string lmbcs_path = ToLmbcs(entry->deleted ? state.notice_file : std::string(entry->local_path));
    std::string name = entry->deleted ? std::string(entry->name) + ".txt" : std::string(entry->name);
    NotesStatus status =
        NSFNoteAttachFile(note, kFileItem, kAttachItemType, lmbcs_path.c_str(), name.c_str(), kAttachFlags);
    if (status != kStatusOk) {
      LogAttachFailure(note, *report, status, lmbcs_path, name.c_str());
      continue;
    }
    // Detached by block id and not by name, because a cleaned file now has the same name as the
    // original beside it.
    status = NotesDetachAttachment(note, entry->block);
    if (status != kStatusOk) {
      char description[128];
      snprintf(description, sizeof(description), "hNote:%X,BlockID:%X,ErroCode:%X", note, entry->block.pool,
               status);
      WriteErrorLogEntry(*report, "NSFNoteDetachFile", description);
      continue;
    }
    replaced.push_back(entry);
  }
  if (replaced.empty()) return 0;
  std::string mark = Text(IDS_SUBJECT_MARK);
  // A mail scanned earlier may already carry the mark, so it is not added twice. If writing it
  // fails, the replacements are still saved.
  if (strncmp(report->subject, mark.c_str(), mark.size()) != 0) {
    std::string subject = mark + report->subject;
    NotesStatus status = NotesWriteItemText(note, "Subject", ToLmbcs(subject).c_str(), kWholeText);
    if (status != kStatusOk) LogNoteFailure(note, *report, "NSFItemSetText", status);
  }
  // The caller still holds the report open for writing; the share mode it chose lets the file be
  // read here.
  std::string lmbcs_report = ToLmbcs(report_path);
  NotesStatus status = NSFNoteAttachFile(note, kFileItem, kAttachItemType, lmbcs_report.c_str(),
                                         lmbcs_report.c_str(), kAttachFlags);
  if (status != kStatusOk) LogAttachFailure(note, *report, status, lmbcs_report, lmbcs_report.c_str());
  status = NotesSaveNote(note, kUpdateFlags);
  if (status != kStatusOk) {
    // The cleaned files stay in the temporary folder.
    LogNoteFailure(note, *report, "NSFNoteUpdate", status);
    return 0;
  }
  // Only after the save are the replacements in the stored note, so only now may the cleaned
  // copies go and the virus log record them.
  for (ST_AttachmentEntry* entry : replaced) {
    DeleteFileA(entry->local_path);
    WriteVirusLogEntry(*report, ToNative(entry->name), entry->virus_name, entry->last_result);
  }
  return static_cast<int>(replaced.size());
}

}  // namespace

int ScanNoteAttachments(ST_ScanNotesParam* param) {
  ModuleState& state = State();
  if (!state.initialised || !param) return -3;
  std::string tag;
  if (PrepareEnvironment(&tag) != 0) return -3;
  if (ReadSettings(param) != 0) return -6;
  WriteNoticeFile();
  std::unique_ptr<ST_NotesScanReport, ReportDeleter> report(
      static_cast<ST_NotesScanReport*>(calloc(1, sizeof(ST_NotesScanReport))));
  if (!report) return -2;
  NoteHandle note = param->hNote;
  const struct {
    const char* item;
    char* field;
  } items[] = {{"Subject", report->subject}, {"From", report->sender}, {"SendTo", report->recipients}};
  // 1024 is the size of all three fields in ST_NotesScanReport and has to change with them. The
  // text is converted here once, so later steps work with native text.
  for (const auto& item : items) {
    char text[1024] = "";
    uint16_t length = NotesReadItemText(note, item.item, text, sizeof(text));
    NotesTranslate(kTranslateToNative, text, length, item.field, 1024);
  }

  auto sink = std::make_unique<CNotesScanSink>();
  char report_name[64];
  snprintf(report_name, sizeof(report_name), "VirusReport%lu.txt", GetCurrentThreadId());
  std::string report_path = state.temp_folder + report_name;
  ScopedFile report_file(CreateFileA(report_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  IVNScanMiddle* middle = state.session.Middle();
  if (!middle->ScanStart(0, tag.c_str(), 0)) {
    // SetScanCallback has not been called yet, so the sink can go at once. The report must be
    // closed before it is deleted, because its handle does not share delete access.
    sink.reset();
    report_file.Reset();
    DeleteFileA(report_path.c_str());
    return 0;
  }
  bool first_written = false;
  LocalNames local_names(state.temp_folder);
  // Asks for index 0, 1, 2 and so on until none is found. Detaching inside this loop could shift
  // the numbers, so it waits until the end.
  for (uint16_t index = 0; ScanAttachment(note, index, param, report.get(), sink.get(), report_file.Get(),
                                          &local_names, &first_written);
       ++index) {
  }
  int replaced = report->to_replace > 0 ? ReplaceAttachments(note, report.get(), report_path) : 0;
  report_file.Reset();
  DeleteFileA(report_path.c_str());
  report.reset();
  middle->ScanFinish();
  // `middle` must not be used after this. The sink is freed last, since the middle layer was given
  // its address by SetScanCallback.
  ReleaseEnvironment();
  sink.reset();
  return replaced;
}

}  // namespace kov::notesift
