/*
 * Answers the callbacks of a scan and records what became of each virus. The constructor changes
 * the current directory and opens the log and the hub; SetRequest must then name the attachment
 * before its events arrive. OnVirusFound and OnBackupFailed choose a reaction from settings,
 * remembered answers or a dialog, and OnScanResult writes the outcome to the result, report and
 * log. The counters gathered on the way go into the summary that the destructor writes before it
 * undoes the setup.
 */
#include "notes_scan_sink.h"

#include <ctime>

#include "kov/scan_event_text.h"
#include "kov/whole_char_cut.h"
#include "module_state.h"
#include "resource.h"
#include "scan_dialogs.h"

namespace kov::notesift {
namespace {

constexpr int kVirusNameSize = 65;

// Settings outside 1 to 3 give kReactNone, so an unset method of 0 chooses no reaction.
int AnswerOfSetting(int setting) {
  switch (setting) {
    case 1:
      return kReactClean;
    case 2:
      return kReactDelete;
    case 3:
      return kReactIgnore;
    default:
      return kReactNone;
  }
}

// What the scan start and end messages carry: 1 and the host program's path.
struct ScanNotice {
  uint32_t one;
  char program[260];
};
// The structure is sent as raw bytes, so its size must stay at 4 + 260 = 264.
static_assert(sizeof(ScanNotice) == 264, "hub message layout");

void SendScanNotice(const HubClient& hub, unsigned message) {
  ScanNotice notice = {1, ""};
  GetModuleFileNameA(nullptr, notice.program, sizeof(notice.program));
  hub.SendToProgram(kMonitorService, message, &notice, sizeof(notice));
}

}  // namespace

RememberedAnswers& Remembered() {
  // Static, so an answer the user asked to keep holds for later sinks in the same process too.
  static RememberedAnswers answers;
  return answers;
}

std::string VirusName(uint32_t virus_id) {
  ModuleState& state = State();
  char name[kVirusNameSize] = "";
  // The buffer of 65 bytes holds 64 and the ending null. Without the virus object, or when it
  // gives no name, the buffer stays empty and the fixed text is used.
  if (state.virus_info) state.virus_info->GetVirusName(virus_id, name, sizeof(name), state.language);
  return name[0] ? name : "UnKnown";
}

CNotesScanSink::CNotesScanSink() {
  ModuleState& state = State();
  start_ = static_cast<uint32_t>(time(nullptr));
  // The current directory belongs to the whole process, so it is saved before the change and put
  // back as the destructor's last step.
  GetCurrentDirectoryA(sizeof(folder_), folder_);
  SetCurrentDirectoryA(state.install_folder.c_str());
  // The initial value -1 also lets the log load; 0 alone turns it off.
  if (state.hub_logging != 0) {
    log_library_.Reset(LoadLibraryA((state.install_folder + "\\" + kVnLogLibrary).c_str()));
    auto query = reinterpret_cast<QueryLogObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(log_library_.Get(), "QueryModuleObj")));
    if (query) log_ = query();
  }
  if (hub_.Open(state.install_folder.c_str(), kHubClientName, nullptr) == kHubJoined)
    SendScanNotice(hub_, kHubScanStarted);
}

CNotesScanSink::~CNotesScanSink() {
  // A scan without any outcome leaves no summary record. This must come before the release below,
  // because it uses the log object.
  if (log_ && outcomes_ > 0)
    log_->WriteSummaryRecord(start_, static_cast<uint32_t>(time(nullptr)), kLogModuleNotes, outcomes_,
                             removed_, objects_);
  if (log_library_) {
    auto release = reinterpret_cast<ReleaseLogObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(log_library_.Get(), "ReleaseObj")));
    // The log object is released by its own library's export, while that library is still loaded.
    if (release && log_) release(log_, log_);
    log_ = nullptr;
    log_library_.Reset();
  }
  if (hub_.IsOpen()) {
    // The end notice needs the open connection, so it goes out before Close.
    SendScanNotice(hub_, kHubScanEnded);
    hub_.Close();
  }
  SetCurrentDirectoryA(folder_);
}

void CNotesScanSink::SetRequest(const ST_ScanRequest& request) {
  request_ = request;
  // The result stays in the caller's hands and is written to by later callbacks, so it must
  // outlive them.
  result_ = request.result;
}

std::string CNotesScanSink::FileNameOfRequest() const {
  std::string path = request_.path;
  size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CNotesScanSink::WriteReport(const std::string& text) const {
  // Both null and INVALID_HANDLE_VALUE mean that no report is wanted.
  if (request_.report_file == INVALID_HANDLE_VALUE || !request_.report_file) return;
  DWORD written = 0;
  WriteFile(request_.report_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int __stdcall CNotesScanSink::OnScanFile(VNScanEvent* event) {
  const char* object = event && event->object ? event->object : "";
  // Events in a row for the same object count once: on a new sink a, a, b gives 2, while a, b, a
  // gives 3.
  if (last_object_ != object) {
    last_object_ = object;
    ++objects_;
  }
  return 0;
}

int __stdcall CNotesScanSink::OnVirusFound(VNScanEvent* event) {
  if (!result_ || !event || !event->result) return kReactNone;
  ++result_->viruses;
  std::string virus = VirusName(event->result->virus_id);
  CopyWholeCharacters(result_->virus_name, sizeof(result_->virus_name), virus);
  // The user is asked unless the parameters are present and bAskVirus is 0; missing parameters
  // therefore lead to the dialog.
  if (result_->param && result_->param->bAskVirus == 0) return AnswerOfSetting(State().method_virus);
  RememberedAnswers& remembered = Remembered();
  if (remembered.virus) {
    result_->last_result = remembered.virus_answer;
    return remembered.virus_answer;
  }
  VirusDialog dialog(virus, request_.name, FileNameOfRequest(), State().prompt_limit == 1);
  // A cancelled dialog ignores this virus and stores nothing, so the next virus asks again.
  if (dialog.Run() != IDOK) return kReactIgnore;
  remembered.virus = dialog.remember();
  // Stored even when the user did not ask to keep it, which has no effect: the answer is used only
  // while remembered.virus is set.
  remembered.virus_answer = dialog.answer();
  result_->last_result = dialog.answer();
  return dialog.answer();
}

int CNotesScanSink::KillFailedDecision() const {
  // Setting 0 asks the user and holds up the scan until the box is closed, 2 deletes, and the
  // other values leave the object as it is.
  switch (State().method_kill_failed) {
    case 0: {
      std::string text = Text(IDS_KILL_FAILED), caption = Text(IDS_KILL_FAILED_CAPTION);
      return MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES
                 ? kReactDelete
                 : kReactIgnore;
    }
    case 2:
      return kReactDelete;
    default:
      return kReactIgnore;
  }
}

int __stdcall CNotesScanSink::OnScanResult(VNScanEvent* event) {
  if (!event || !event->result) return 0;
  const VNScanResult& found = *event->result;
  std::string virus = VirusName(found.virus_id);
  int answer = 0;
  // Shared by the cases below: the report line is written even without a result object, and
  // handled goes up just for the kinds that pass true.
  auto outcome = [&](uint32_t last_result, bool handled, const std::string& line) {
    if (result_) {
      result_->last_result = last_result;
      if (handled) ++result_->handled;
    }
    WriteReport(line);
  };
  switch (found.result_kind) {
    case kScanEventIgnored:
      outcome(2, false, "\r\n\t" + virus + ":\tIgnored");
      break;
    case kScanEventCleaned:
      outcome(3, true, "\r\n\t" + virus + ":\tKilled");
      // Goes up for cleaned and deleted objects alone, so the summary's removed count can be lower
      // than its outcome count.
      ++removed_;
      break;
    case kScanEventCleanFailed:
      outcome(3, false, "\r\n\tFailed to Kill virus:\t" + virus);
      answer = KillFailedDecision();
      break;
    case kScanEventDeleted:
      outcome(5, true, "\r\n\t" + virus + ":\tDeleted");
      if (result_) result_->deleted = 1;
      ++removed_;
      break;
    case kScanEventDeleteFailed:
      outcome(5, false, "\r\n\tFailed to delete");
      answer = kReactGiveUp;
      break;
    case kScanEventNeedsUnpacking:
      outcome(15, true, Text(IDS_NEEDS_UNPACKING));
      answer = kReactGiveUp;
      break;
    case kScanEventOther:
      answer = kReactGiveUp;
      break;
    case kScanEventNotScanned:
      // Neither clean nor infected: the attachment stays as it is.
      if (result_ && !result_->not_scanned)
        result_->not_scanned = found.virus_field ? found.virus_field : 0xFFFF;
      // The reason stored above is the first one seen, with 0xFFFF in place of 0 so that it still
      // reads as "not scanned"; the report gets a line for each such event.
      WriteReport(std::string("\r\n\t") + ScanEventText(kScanEventNotScanned) + ":\t" +
                  NotScannedReasonText(found.virus_field));
      break;
    default:
      break;
  }
  // Counts every event with a result, including kinds without a case above, and so decides whether
  // the destructor writes a summary.
  ++outcomes_;
  if (log_)
    log_->WriteEventRecord(found.virus_id, found.virus_field, found.result_kind, request_.name,
                           FileNameOfRequest().c_str(), kLogModuleNotes,
                           static_cast<uint32_t>(time(nullptr)));
  return answer;
}

int __stdcall CNotesScanSink::OnBackupFailed(VNScanEvent* event) {
  // An event that forbids questions gets 0 before settings or remembered answers are looked at.
  if (event && event->no_question) return 0;
  if (result_ && result_->param && result_->param->bAskBackupFail == 0)
    return AnswerOfSetting(State().method_backup_fail);
  RememberedAnswers& remembered = Remembered();
  // Kept apart from the virus answer, so remembering one of them does not silence the other
  // dialog.
  if (remembered.backup) return remembered.backup_answer;
  BackupDialog dialog(request_.path);
  if (dialog.Run() != IDOK) return kReactIgnore;
  remembered.backup = dialog.remember();
  remembered.backup_answer = dialog.answer();
  return dialog.answer();
}

}  // namespace kov::notesift
