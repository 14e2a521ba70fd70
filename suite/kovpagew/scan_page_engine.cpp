/*
 * Scans lists of files, folders and running programs on a worker thread and lets a client callback
 * decide what happens to infected files. ScanList queues a parsed list and starts the thread
 * unless a session is running; the thread's Session takes jobs through NextJob, walks the targets
 * and hands files to the middle layer. That layer calls back into the Session, which updates the
 * window, asks the client and turns the answer into a reaction. The queue, callback, caller name
 * and thread state are shared under mutex_, which is not held during client calls.
 */
#include "scan_page_engine.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "kov/app_manager_loader.h"
#include "kov/debug_log.h"
#include "kov/scan_event_text.h"
#include "kov/scan_session.h"
#include "kov/virus_names.h"
#include "kov/wide_text.h"
#include "scan_window.h"

namespace kovpagew {

namespace {

constexpr int kMaxFolderDepth = 64;

}  // namespace

// The characters "a", zero, "bc", zero, zero give two targets, "a" and "bc": the scan restarts one
// past each terminator and stops where a string would be empty. A null list, or one starting with
// zero, gives no targets.
std::vector<std::wstring> ParseTargetList(const wchar_t* list) {
  std::vector<std::wstring> targets;
  if (!list) return targets;
  uint32_t at = 0;
  while (at < kov::kScanPageListChars && list[at] != 0) {
    uint32_t end = at;
    while (end < kov::kScanPageListChars && list[end] != 0) ++end;
    if (end == kov::kScanPageListChars) break;  // not ended within the list: dropped
    targets.emplace_back(list + at, end - at);
    at = end + 1;
  }
  return targets;
}

// An explicit ignore or delete is carried out whatever the event. An unknown answer is treated
// like the default one, which depends on the event type.
int ReactionForAnswer(uint32_t answer, uint16_t event_type) {
  switch (answer) {
    case kov::kPageAnswerIgnore:
      return kov::kReactIgnore;
    case kov::kPageAnswerDelete:
      return kov::kReactDelete;
    case kov::kPageAnswerClean:
      // "Clean" once more for a file that could not be cleaned: the file is
      // left as it is (its copy stays in the quarantine) and reported.
      return event_type == kov::kScanEventCleanFailed ? kov::kReactIgnore : kov::kReactClean;
    default:
      break;
  }
  // The component's own choice: clean what is found; delete what cannot be
  // cleaned (the middle layer keeps a copy in the quarantine first); leave
  // alone a file of which no copy could be kept.
  if (event_type == kov::kScanEventVirus) return kov::kReactClean;
  if (event_type == kov::kScanEventCleanFailed) return kov::kReactDelete;
  return kov::kReactIgnore;
}

// One scan session on the engine's thread: the window, the middle layer and
// the middle layer's callback, which passes every event to the client's.
class ScanPageEngine::Session : public kov::IVNScanCallback {
 public:
  explicit Session(ScanPageEngine* engine) : engine_(engine), window_(&engine->stop_, &texts_) {}

  void Run() {
    window_.Create(Caller());
    Job job;
    bool opened = false;
    // When this returns false, running_ is already cleared, so a ScanList call made during the
    // closing steps below starts a new session, which first waits for this thread.
    while (engine_->NextJob(&job)) {
      Begin(job.targets.empty() ? L"" : job.targets.front());
      // The middle layer is opened once per session, with the first job's application value; later
      // jobs reuse it. A failed open is not retried, and each further list gets its own
      // "ScanEngineFail".
      if (!opened) {
        opened = true;
        std::string why;
        middle_ = scan_session_.Open(nullptr, kov::ProductConfigFile("Kov"), job.application, &why);
        if (!middle_) {
          kov::LogPrintLevel(kov::kLogFatal, "KovPageW no scan middle layer: %s failed", why.c_str());
        } else if (!middle_->ScanStart(0, kov::kVirusLibraryTag, 0)) {
          kov::LogPrintLevel(kov::kLogFatal, "KovPageW the scan engine did not start");
          // Cleared so that a failed start is handled like a failed open, and ScanFinish is called
          // only after a successful ScanStart.
          middle_ = nullptr;
        }
        if (middle_) middle_->SetScanCallback(this);
      }
      if (!middle_) {
        Message("ScanEngineFail");
        window_.SetStatus(texts_.Text(kTextNoEngine));
        continue;
      }
      for (const std::wstring& target : job.targets) {
        if (engine_->stop_) break;
        ScanPath(target, 0);
      }
    }
    if (middle_) middle_->ScanFinish();
    if (engine_->stop_) Message("ScanStopped");
    kov::LogPrintLevel(kov::kLogAction, "KovPageW scan end: %ld files, %ld viruses%s", files_, viruses_,
                       engine_->stop_ ? ", stopped" : "");
    window_.SetStatus(texts_.Text(engine_->stop_ ? kTextStopped : kTextFinished));
    window_.Pump();
    Message(kov::kScanPageEndMessage);
  }

  int __stdcall OnScanFile(kov::VNScanEvent* event) override {
    ++files_;
    window_.SetCurrent(kov::ToWide(event->object), files_);
    window_.Pump();
    kov::IScanPageCallback* callback = Callback();
    return callback ? static_cast<int>(callback->OnScanObject(event)) : 0;
  }
  int __stdcall OnVirusFound(kov::VNScanEvent* event) override {
    ++viruses_;
    const std::string name = names_.Name(event->result->virus_id);
    window_.AddVirus(event->object, name);
    // Remembered for OnScanResult, which may change the newest row only when the result belongs to
    // this object.
    last_virus_object_ = event->object;
    left_as_it_is_ = false;
    kov::LogPrintLevel(kov::kLogAction, "KovPageW virus %s in %s", name.c_str(), event->object);
    return Decide(event, &kov::IScanPageCallback::OnVirusFound);
  }
  int __stdcall OnScanResult(kov::VNScanEvent* event) override {
    const uint16_t kind = event->result->result_kind;
    if (kind == kov::kScanEventNotScanned) {
      // For a file that was not scanned, this field carries the reason code instead of a virus.
      const uint16_t reason = event->result->virus_field;
      window_.AddNotScanned(event->object, texts_.ReasonText(reason));
      kov::LogPrintLevel(kov::kLogWarning, "KovPageW %s: %s (%s)", event->object, kov::ScanEventText(kind),
                         kov::NotScannedReasonText(reason));
    } else {
      // After a failed cleaning answered with ignore, the ignored result that follows is shown as
      // "left in place" rather than with the general text for ignored files.
      const bool left = left_as_it_is_ && kind == kov::kScanEventIgnored;
      if (last_virus_object_ == event->object)
        window_.UpdateVirus(left ? texts_.Text(kTextLeftInPlace) : texts_.EventText(kind));
      kov::LogPrintLevel(kov::kLogAction, "KovPageW %s: %s", event->object, kov::ScanEventText(kind));
    }
    kov::IScanPageCallback* callback = Callback();
    if (callback) callback->OnScanResult(event);
    if (kind != kov::kScanEventCleanFailed) return 0;
    // The client has just heard of the failure through OnScanResult and is now asked for a
    // decision through OnVirusFound. The event type is still "clean failed", so a default answer
    // gives kReactDelete, while clean or ignore both give kReactIgnore.
    const int reaction = Decide(event, &kov::IScanPageCallback::OnVirusFound);
    if (reaction == kov::kReactIgnore) {
      // The copy made before cleaning stays in the quarantine.
      left_as_it_is_ = true;
      kov::LogPrintLevel(kov::kLogAction,
                         "KovPageW %s cannot be cleaned: left as it is, its copy stays in the quarantine",
                         event->object);
    }
    return reaction;
  }
  int __stdcall OnReserved4(kov::VNScanEvent* event) override {
    return Forward(event, &kov::IScanPageCallback::OnReserved4);
  }
  int __stdcall OnBackupFailed(kov::VNScanEvent* event) override {
    return Decide(event, &kov::IScanPageCallback::OnBackupFailed);
  }
  int __stdcall OnReserved6(kov::VNScanEvent* event) override {
    return Forward(event, &kov::IScanPageCallback::OnReserved6);
  }
  int __stdcall OnReserved7(kov::VNScanEvent* event) override {
    return Forward(event, &kov::IScanPageCallback::OnReserved7);
  }
  int __stdcall OnReserved8(kov::VNScanEvent* event) override {
    return Forward(event, &kov::IScanPageCallback::OnReserved8);
  }
  // Does nothing because the Session is a local variable of RunSession and ends with it.
  void __stdcall Destroy() override {}

 private:
  typedef uint32_t (kov::IScanPageCallback::*EventOperation)(kov::VNScanEvent*);

  // Read anew for every event, so SetCallback takes effect during a scan. The lock is gone before
  // the client is called; a client that calls Stop or SetCallback from its callback would
  // otherwise deadlock on mutex_.
  kov::IScanPageCallback* Callback() {
    std::lock_guard<std::mutex> lock(engine_->mutex_);
    return engine_->callback_;
  }
  std::string Caller() {
    std::lock_guard<std::mutex> lock(engine_->mutex_);
    return engine_->caller_;
  }
  int Forward(kov::VNScanEvent* event, EventOperation operation) {
    kov::IScanPageCallback* callback = Callback();
    return callback ? static_cast<int>((callback->*operation)(event)) : 0;
  }
  int Decide(kov::VNScanEvent* event, EventOperation operation) {
    kov::IScanPageCallback* callback = Callback();
    const uint32_t answer = callback ? (callback->*operation)(event) : kov::kPageAnswerDefault;
    return ReactionForAnswer(answer, event->result->result_kind);
  }
  void Message(const char* text) {
    kov::IScanPageCallback* callback = Callback();
    if (callback) callback->OnMessage(text, static_cast<uint32_t>(strlen(text)));
  }
  // The start of one list, reported with an empty object name.
  void Begin(const std::wstring& first_target) {
    window_.SetStatus(first_target.empty() ? L"" : texts_.Text(kTextScanningTarget) + L" " + first_target);
    // The event and its result live on this stack frame, so they are valid only during the call.
    kov::VNScanResult result = {};
    kov::VNScanEvent event = {sizeof(event), "", "", {}, &result, 0};
    Forward(&event, &kov::IScanPageCallback::OnScanObject);
  }
  // A target that is neither a file nor a folder here is reported as not scanned.
  void NotScanned(const std::wstring& target) {
    // The event is built here because ScanPath does not pass such a target to the middle layer.
    const std::string object = kov::FromWide(target);
    window_.AddNotScanned(object, texts_.ReasonText(kov::kNotScannedUnreadable));
    kov::VNScanResult result = {0, kov::kNotScannedUnreadable, kov::kScanEventNotScanned};
    kov::VNScanEvent event = {sizeof(event), "", object.c_str(), {}, &result, 0};
    kov::LogPrintLevel(kov::kLogWarning, "KovPageW %s: not found, not scanned", object.c_str());
    Forward(&event, &kov::IScanPageCallback::OnScanResult);
  }
  // The program files of the running processes, each once.
  void ScanRunningPrograms() {
    std::vector<std::wstring> programs;
    kov::ScopedHandle processes(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!processes || processes.Get() == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W process = {};
    process.dwSize = sizeof(process);
    for (BOOL more = ::Process32FirstW(processes.Get(), &process); more;
         more = ::Process32NextW(processes.Get(), &process)) {
      kov::ScopedHandle modules(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process.th32ProcessID));
      // A process whose modules cannot be listed is skipped; the others are still scanned.
      if (!modules || modules.Get() == INVALID_HANDLE_VALUE) continue;
      MODULEENTRY32W module = {};
      module.dwSize = sizeof(module);
      // The first module listed for a process is its executable.
      if (::Module32FirstW(modules.Get(), &module)) programs.push_back(module.szExePath);
    }
    // Sorting brings equal paths together, which std::unique needs: three processes of one program
    // leave one path.
    std::sort(programs.begin(), programs.end());
    programs.erase(std::unique(programs.begin(), programs.end()), programs.end());
    // Depth 1 keeps a path from being read as "MEM" again, and a program file that has vanished
    // meanwhile is passed over silently.
    for (const std::wstring& program : programs) ScanPath(program, 1);
  }
  // Depth 0 marks a target named by the client; only there is "MEM" recognised and a missing path
  // reported. Run skips jobs without a middle layer, so middle_ is set here.
  void ScanPath(const std::wstring& path, int depth) {
    window_.Pump();
    if (engine_->stop_ || path.empty()) return;
    if (depth == 0 && _wcsicmp(path.c_str(), L"MEM") == 0) {
      ScanRunningPrograms();
      return;
    }
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (depth == 0) NotScanned(path);
      return;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // The size is in bytes and includes the terminator: a path of 8 characters gives (8 + 1) * 2
      // = 18.
      kov::VNScanTarget target = {1, 1, static_cast<uint32_t>((path.size() + 1) * sizeof(wchar_t)),
                                  path.c_str()};
      middle_->ScanTargets(&target, 1);
      return;
    }
    // A link given as the target itself is opened, but links found below it are not, which avoids
    // endless loops. Folders at depth 64 are not listed, while files at that depth are still
    // scanned.
    if (depth >= kMaxFolderDepth || (depth > 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))) return;
    // "C:\" stays as it is, since a drive root already ends in a backslash; "C:\Docs" gets one
    // added.
    const std::wstring folder = path.back() == L'\\' ? path : path + L"\\";
    WIN32_FIND_DATAW found;
    kov::ScopedFind find(::FindFirstFileW((folder + L"*").c_str(), &found));
    if (!find) return;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      ScanPath(folder + name, depth + 1);
    } while (!engine_->stop_ && ::FindNextFileW(find.Get(), &found));
  }

  ScanPageEngine* engine_;
  // Declared before window_, which receives its address: members are built in this order and
  // destroyed in reverse.
  ScanTexts texts_;
  ScanWindow window_;
  kov::ScanSession scan_session_;
  kov::IVNScanMiddle* middle_ = nullptr;
  kov::VirusNames names_;
  std::string last_virus_object_;
  bool left_as_it_is_ = false;  // the last virus's file could not be cleaned and was left
  long files_ = 0;
  long viruses_ = 0;
};

int ScanPageEngine::SetCallerName(const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  caller_ = name ? name : "";
  return 1;
}

int ScanPageEngine::AddRef() { return static_cast<int>(++references_); }

int ScanPageEngine::QueryValue(uint32_t id, uintptr_t* value) {
  if (!value || id != kov::kScanPageValueUi) return 0;
  *value = kov::kScanPageShowsWindow;
  return 1;
}

int ScanPageEngine::Release() {
  const long left = --references_;
  if (left == 0) {
    Stop();
    if (!WaitForThread(release_wait_ms_)) {
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked again under the lock because the thread may have finished just after the wait ran
      // out. ThreadMain clears thread_alive_ and reads abandoned_ in one locked step, so exactly
      // one side deletes the engine.
      if (thread_alive_) {
        kov::LogPrintLevel(kov::kLogFatal, "KovPageW the scan did not end within %lu ms of its release",
                           static_cast<unsigned long>(release_wait_ms_));
        abandoned_ = true;
        return 0;
      }
    }
    delete this;
  }
  return static_cast<int>(left);
}

int ScanPageEngine::ScanList(const wchar_t* targets, uint32_t application, const char* caller) {
  if (!targets) return 0;
  kov::ScopedHandle finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only fills an empty name; one given earlier through SetCallerName is kept.
    if (caller && caller_.empty()) caller_ = caller;
    jobs_.push_back({ParseTargetList(targets), application});
    // The running session will pick the list up. NextJob clears running_ under the same lock in
    // which it finds the queue empty, so a list added here cannot be missed.
    if (running_) return 1;
    running_ = true;
    stop_ = false;
    // Taken out so that the wait below runs without the lock; the old thread needs mutex_ to
    // finish, and waiting while holding it would deadlock.
    finished = std::move(thread_);
  }
  // The thread of an earlier session may still be saying "ScanEnd"; a client
  // whose callback does not come back gets the list refused, not a hang.
  if (finished && ::WaitForSingleObject(finished.Get(), earlier_session_wait_ms_) != WAIT_OBJECT_0) {
    std::lock_guard<std::mutex> lock(mutex_);
    kov::LogPrintLevel(kov::kLogAlert,
                       "KovPageW the scan before has not ended within %lu ms (its \"%s\" callback has not "
                       "returned): the list is not scanned",
                       static_cast<unsigned long>(earlier_session_wait_ms_), kov::kScanPageEndMessage);
    jobs_.clear();
    running_ = false;
    if (!thread_) thread_ = std::move(finished);  // Release still waits for it
    return 0;
  }
  // The thread holds this library until it ends, even after an abandoning Release.
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ThreadMain),
                       &module);
  // Held across CreateThread: the new thread first locks mutex_, so it starts its session only
  // after thread_ has been stored.
  std::lock_guard<std::mutex> lock(mutex_);
  thread_module_ = module;
  thread_alive_ = true;
  kov::ScopedHandle thread(::CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
  if (!thread) {
    thread_alive_ = false;
    thread_module_ = nullptr;
    // Gives back the library reference taken above, since there is no thread to do it.
    if (module) ::FreeLibrary(module);
    running_ = false;
    jobs_.clear();
    return 0;
  }
  thread_ = std::move(thread);
  return 1;
}

int ScanPageEngine::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.clear();
  // Only sets the flag and does not wait; the session notices it at the next path or the next
  // NextJob. The next ScanList that starts a session clears it.
  if (running_) stop_ = true;
  return 1;
}

int ScanPageEngine::SetCallback(kov::IScanPageCallback* callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = callback;
  return 1;
}

int ScanPageEngine::GetCallback(kov::IScanPageCallback** callback) {
  if (!callback) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  *callback = callback_;
  return 1;
}

DWORD WINAPI ScanPageEngine::ThreadMain(void* self) {
  auto* engine = static_cast<ScanPageEngine*>(self);
  // Kept in a local because the engine may be deleted before the library reference is given back.
  HMODULE module;
  {
    std::lock_guard<std::mutex> lock(engine->mutex_);
    module = engine->thread_module_;
  }
  engine->RunSession();
  bool abandoned;
  {
    std::lock_guard<std::mutex> lock(engine->mutex_);
    engine->thread_alive_ = false;
    // Unless abandoned_ is set, Release may delete the engine as soon as this lock is released, so
    // only locals are used from here on.
    abandoned = engine->abandoned_;
  }
  if (abandoned) delete engine;
  // A plain FreeLibrary could unload the code this thread would return to; this call frees the
  // library and ends the thread without returning.
  if (module) ::FreeLibraryAndExitThread(module, 0);
  return 0;
}

void ScanPageEngine::RunSession() {
  // Being local to this function, the Session is destroyed before ThreadMain marks the thread
  // finished, while the engine it points to still exists.
  Session session(this);
  session.Run();
}

bool ScanPageEngine::NextJob(Job* job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stop_ || jobs_.empty()) {
    jobs_.clear();
    running_ = false;
    return false;
  }
  *job = std::move(jobs_.front());
  jobs_.pop_front();
  return true;
}

bool ScanPageEngine::WaitForThread(DWORD limit_ms) {
  kov::ScopedHandle thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moves the handle out, so it is closed on return even after a timeout; the thread itself
    // keeps running. With no thread to wait for, the result is true.
    thread = std::move(thread_);
  }
  return !thread || ::WaitForSingleObject(thread.Get(), limit_ms) == WAIT_OBJECT_0;
}

}  // namespace kovpagew
