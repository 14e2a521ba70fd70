/*
 * Drives a scan component loaded from a library and waits for it to finish. Init loads the
 * component, creates the events and opens the hub connection; Scan installs a sink and hands over
 * target lists according to the settings; Uninit undoes this in an order that keeps late calls
 * out. The waiting thread learns of progress only through events: the sink sets those for start
 * and end, and a hub message sets the one for stop. Calls the sink does not decide itself go on to
 * the callback that was installed before it.
 */
#include "kov/idle/kov_idler_scan.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kov/debug_log.h"
#include "kov/wide_text.h"

namespace kov {

namespace {

constexpr uint32_t kIdleApplication = 0x4015;
constexpr char kCallerName[] = "Kovidle";
constexpr char kHubClientName[] = "Kovidle.exe";
constexpr int kExtraTextBytes = 780;
constexpr size_t kExtraTextChars = 780;
constexpr size_t kMaxPieceChars = 259;

// The length of `text` within `limit` bytes (the text need not end with a 0).
size_t BoundedLength(const char* text, size_t limit) {
  const void* end = memchr(text, 0, limit);
  return end ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit;
}

// For log lines only: unsigned long has 32 bits on Windows, so a 64-bit pointer shows its lower
// half.
unsigned long Hex(const void* pointer) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

const uint32_t CKovIdlerScan::kSettingsPath[] = {kIdleApplication, 2, 0};

CKovIdlerScan::CKovIdlerScan(const IdleScanOptions& options)
    : options_(options), settings_(options.settings ? options.settings : &g_CfgMamanger) {}

// Covers a run that never reached Uninit. The hub goes first, so that no stop order arrives while
// the engine is being released.
CKovIdlerScan::~CKovIdlerScan() {
  hub_.Close();
  ReleaseEngine();
}

// Returns 1 even if the engine, the hub or the settings failed, which is only logged. Without an
// engine, Scan then returns at once.
int CKovIdlerScan::Init() {
  LogPrint("CKovIdler::Init() Function Enter");
  const bool loaded = LoadEngine();
  LogPrintLevel(loaded ? kLogDetail : kLogFatal,
                "CKovIdlerScan::Init() init scanengine %s func=0x%lx ui=0x%lx", loaded ? "Success" : "Fail",
                Hex(engine_), static_cast<unsigned long>(page_value_));
  if (engine_) engine_->SetCallerName(kCallerName);
  // The events exist before the hub can deliver a stop order.
  started_.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ended_.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  stop_event_.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // Starts out set, so the sink's callbacks are held back only while ScanType is handing over
  // lists.
  lists_given_.Reset(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
  previous_ = nullptr;
  if (hub_enabled_ && !hub_.Open(options_.hub_folder, kHubClientName, this))
    LogPrint("CKovIdlerScan::Init() init interobject call fail");
  if (!settings_->Initialize("Kov", 1)) LogPrint("CKovIdlerScan::Init() init setting reader fail");
  return 1;
}

namespace {

DWORD WINAPI ReleaseOnThread(void* engine) {
  static_cast<IScanPageEngine*>(engine)->Release();
  return 0;
}

}  // namespace

bool CKovIdlerScan::ReleaseEngine() {
  IScanPageEngine* engine = engine_;
  // Cleared before the release, so a second call, such as the one from the destructor, cannot
  // release the engine twice.
  engine_ = nullptr;
  if (engine) {
    // The component's Release ends its scan thread; a component that hangs
    // there must not keep the program (and its instance event) alive.
    ScopedHandle thread(::CreateThread(nullptr, 0, ReleaseOnThread, engine, 0, nullptr));
    if (!thread) {
      // With no thread to be had, the release runs here and has no time limit.
      engine->Release();
    } else if (::WaitForSingleObject(thread.Get(), options_.release_wait_ms) != WAIT_OBJECT_0) {
      LogPrintLevel(kLogFatal,
                    "CKovIdlerScan::Uninit() the scan component did not end its scan within %lu ms; "
                    "it stays loaded",
                    static_cast<unsigned long>(options_.release_wait_ms));
      component_stuck_ = true;
      page_library_.Release();  // its code still runs: never unloaded
      return false;
    }
  }
  // Unloading has to wait until Release has returned, because that code lies in the library.
  page_library_.Reset();
  return true;
}

bool CKovIdlerScan::LoadEngine() {
  // A factory given in the options takes precedence, and then no library is loaded.
  GetDLLObjectFn factory = options_.page_factory;
  if (!factory) {
    page_library_.Reset(::LoadLibraryA(kScanPageLibrary));
    if (!page_library_) return false;
    factory = reinterpret_cast<GetDLLObjectFn>(
        reinterpret_cast<void*>(::GetProcAddress(page_library_.Get(), kScanPageFactoryExport)));
    if (!factory) return false;
  }
  engine_ = static_cast<IScanPageEngine*>(StepBackObject(factory(kScanPageEngineObject, 0)));
  if (!engine_) return false;
  engine_->QueryValue(kScanPageValueUi, &page_value_);
  return true;
}

// Returns 0 when there is no engine or the scan is not enabled in the settings, otherwise 1,
// whatever became of the scan.
int CKovIdlerScan::Scan() {
  LogPrint("CKovIdlerScan::Scan()  Function Enter");
  if (!engine_) {
    LogPrint("CKovIdlerScan::Scan() get engine fail");
    return 0;
  }
  const int bits = settings_->GetItemInt(kSettingsPath, kIdleItemScanType, 0);
  if (bits == 0) {
    LogPrint("CKovIdlerScan::Scan() not local screensaver setting");
    return 0;
  }
  char extra[kExtraTextBytes] = "";
  settings_->GetItemString(kSettingsPath, kIdleItemExtraTargets, "", extra, sizeof(extra));
  // Guarantees an ending zero for the log line and for ScanType, however much was stored.
  extra[sizeof(extra) - 1] = 0;
  LogPrint("CKovIdlerScan::Scan() Scan param engine=0x%lx scantype=%x scanmore=%s", Hex(engine_),
           static_cast<unsigned>(bits), extra);
  previous_ = nullptr;
  // Must come before SetCallback; afterwards the engine would report the sink itself as the old
  // callback.
  engine_->GetCallback(&previous_);
  engine_->SetCallback(&sink_);
  sink_installed_ = true;
  LogPrint("CKovIdlerScan::Scan() Scan param callback old=0x%lx new=0x%lx", Hex(previous_), Hex(&sink_));

  // The hub has been open since Init, so an order may have come before there was a scan to stop.
  if (StopOrdered()) {
    LogPrint("CKovIdlerScan::Scan() stop ordered before the scan, exiting");
    return 1;
  }
  // No list was accepted, so no start or end would ever be signalled.
  if (!ScanType(static_cast<uint32_t>(bits), extra)) return 1;
  const HANDLE start_or_stop[] = {started_.Get(), stop_event_.Get()};
  // When both events are set, the lower index is returned, so a start is never mistaken for a
  // stop.
  const DWORD start = ::WaitForMultipleObjects(2, start_or_stop, FALSE, options_.start_wait_ms);
  if (start == WAIT_OBJECT_0) {
    LogPrint("CKovIdlerScan::Scan() detect scan start, wait for end");
    // A scan of whole drives may take hours: the end is awaited without a
    // limit until a stop order, after which the component has end_wait_ms.
    const HANDLE end_or_stop[] = {ended_.Get(), stop_event_.Get()};
    if (::WaitForMultipleObjects(2, end_or_stop, FALSE, INFINITE) == WAIT_OBJECT_0) {
      LogPrint("CKovIdlerScan::Scan() detect scan end, exiting");
      return 1;
    }
    LogPrint("CKovIdlerScan::Scan() stop ordered, wait for the scan end");
  } else if (start == WAIT_OBJECT_0 + 1) {
    LogPrint("CKovIdlerScan::Scan() stop ordered before the scan start");
  } else {
    LogPrint("CKovIdlerScan::Scan() detect scan start fail , time out, stop engine and exit");
    if (engine_) {
      LogPrint("CKovIdlerScan::Scan() scan stop");
      engine_->Stop();
    }
  }
  // All paths that stopped the scan meet here and give the component end_wait_ms to report its
  // end.
  const bool ended = ::WaitForSingleObject(ended_.Get(), options_.end_wait_ms) == WAIT_OBJECT_0;
  LogPrint("CKovIdlerScan::Scan() detect scan end, %s", ended ? "OK, exiting" : " timeout");
  return 1;
}

// The engine must exist; ScanType checks that. An order given before this call prevents the scan.
bool CKovIdlerScan::StartScan(const TargetList& list) {
  if (StopOrdered()) return false;
  const bool started = engine_->ScanList(list.First(), kIdleApplication, kCallerName) != 0;
  // A stop order that came while the list was handed over may have found no
  // scan running yet: say it again.
  if (started && StopOrdered()) engine_->Stop();
  return started;
}

int CKovIdlerScan::ScanType(uint32_t bits, const char* extra) {
  LogPrint("CKovIdlerScan::ScanType(%x, %s) Function Enter ", bits, extra ? extra : "0");
  if (!engine_) {
    LogPrint("CKovIdlerScan::ScanType() get engine fail");
    return 0;
  }
  TargetList list(options_.places ? options_.places : &machine_places_);
  bool started = false;
  // The component's first call waits until the last list is given, so that
  // the lists make one session and an early "ScanEnd" cannot end the run.
  giving_thread_ = ::GetCurrentThreadId();
  ::ResetEvent(lists_given_.Get());
  // The destructor opens the gate on every way out of ScanType. Without it, callbacks would sit
  // out their full waiting time.
  struct ListsGiven {
    CKovIdlerScan* scan;
    ~ListsGiven() {
      scan->giving_thread_ = 0;
      ::SetEvent(scan->lists_given_.Get());
    }
  } lists_given{this};

  if (bits & kIdleScanBoot) list.Add(L"BOOT");
  if (bits & kIdleScanMail) list.Add(L"MAIL");
  if (bits & kIdleScanMemory) list.Add(L"MEM");
  // The None bit alone gets a list handed over with none of the three names added.
  if (bits & (kIdleScanBoot | kIdleScanMail | kIdleScanMemory | kIdleScanNone)) started |= StartScan(list);

  if (bits & kIdleScanFixedDrives) {
    list.Clear();
    list.AddDrives(DRIVE_FIXED);
    // The |= operator always evaluates its right side, so this list is handed over whether or not
    // the first was accepted.
    started |= StartScan(list);
  }
  if (bits & kIdleScanExtra) {
    list.Clear();
    std::wstring text = ToWide(extra ? extra : "");
    if (text.size() > kExtraTextChars) text.resize(kExtraTextChars);
    // Splits at each bar. In "C:\a|D:\b" the first bar is at 4, the second piece runs from 5 to
    // the end at 9, and at becomes 10, which ends the loop. An empty text still gives one empty
    // piece.
    for (size_t at = 0; at <= text.size();) {
      size_t bar = text.find(L'|', at);
      if (bar == std::wstring::npos) bar = text.size();
      // A piece over 259 characters loses its tail, as the next one starts after the bar.
      list.Add(text.substr(at, std::min(bar - at, kMaxPieceChars)));
      at = bar + 1;
    }
    started |= StartScan(list);
  }
  return started ? 1 : 0;
}

int CKovIdlerScan::Uninit() {
  LogPrint("CKovIdlerScan::Uninit() Function Enter");
  // The old callback goes back in while the engine still exists.
  if (engine_ && sink_installed_) engine_->SetCallback(previous_);
  sink_installed_ = false;
  // No stop order can reach the engine once the hub connection is closed;
  // closing waits for a stop order that is being handled.
  hub_.Close();
  if (!ReleaseEngine()) {
    // The component's thread may still call the sink: its events and the
    // settings stay until the process ends.
    return 1;
  }
  started_.Reset();
  ended_.Reset();
  stop_event_.Reset();
  lists_given_.Reset();
  settings_->Uninitialize();
  return 1;
}

int __stdcall CKovIdlerScan::OnHubMessage(unsigned message, const void* data, int length) {
  if (!data) return IOCNotifyMessage(message, nullptr, length);
  // The hub's data need not end with a 0.
  const char* bytes = static_cast<const char*>(data);
  // A length of zero or less gives an empty text, and the copy supplies the ending zero.
  const std::string text(bytes, length > 0 ? BoundedLength(bytes, static_cast<size_t>(length)) : 0);
  return IOCNotifyMessage(message, text.c_str(), length);
}

int CKovIdlerScan::IOCNotifyMessage(unsigned message, const char* text, int length) {
  LogPrint("CKovIdlerScan::IOCNotifyMessage(%x, %s, %d)  Function Enter ", message, text ? text : "0",
           length);
  if (message == kIdleStopMessage) {
    // Recorded before Stop is called, so that StartScan can notice an order that came while
    // ScanList was still running.
    stop_ordered_ = true;
    if (stop_event_) ::SetEvent(stop_event_.Get());
    if (engine_) {
      LogPrint("CKovIdlerScan::IOCNotifyMessage() time to exit ");
      engine_->Stop();
    }
  }
  return 0;
}

// ---- the engine sink ----

void CKovIdlerScan::EngineSink::WaitForLists() const {
  if (owner_->giving_thread_ == ::GetCurrentThreadId()) return;  // called back from ScanList itself
  ::WaitForSingleObject(owner_->lists_given_.Get(), owner_->options_.lists_wait_ms);
}

uint32_t CKovIdlerScan::EngineSink::OnScanObject(VNScanEvent* event) {
  WaitForLists();
  // The first object reported counts as the start of the scan and wakes Scan from its first wait.
  if (first_call_) {
    first_call_ = false;
    ScanStart();
  }
  return Previous() ? Previous()->OnScanObject(event) : 0;
}

uint32_t CKovIdlerScan::EngineSink::Decide(VNScanEvent* event,
                                           uint32_t (IScanPageCallback::*pass_on)(VNScanEvent*)) {
  // A missing event or result counts as kind 0, for which no setting is read, so the question goes
  // to the previous callback.
  const VNScanResult* record = event ? event->result : nullptr;
  const uint16_t type = record ? record->result_kind : 0;
  uint32_t item = 0;
  switch (type) {
    case 0:
      break;
    case kScanEventVirus:
      item = kIdleItemVirusAction;
      break;
    case kScanEventCleanFailed:
      item = kIdleItemCleanFailedAction;
      break;
    case kScanEventBackupFailed:
      item = kIdleItemBackupFailedAction;
      break;
    default:
      return kPageAnswerDefault;
  }
  const int action = item ? owner_->settings_->GetItemInt(kSettingsPath, item, -1) : -1;
  // -1 means that nothing is set. For a virus, a setting of 2 answers delete without asking
  // anyone, and a value outside 1 to 3 gives the default answer.
  if (action == -1) return Previous() ? (Previous()->*pass_on)(event) : 0;
  switch (action) {
    case 1:
      return kPageAnswerClean;
    case 2:
      return kPageAnswerDelete;
    case 3:
      return kPageAnswerIgnore;
    default:
      return kPageAnswerDefault;
  }
}

uint32_t CKovIdlerScan::EngineSink::OnVirusFound(VNScanEvent* event) {
  WaitForLists();
  return Decide(event, &IScanPageCallback::OnVirusFound);
}

uint32_t CKovIdlerScan::EngineSink::OnScanResult(VNScanEvent* event) {
  WaitForLists();
  return Previous() ? Previous()->OnScanResult(event) : 0;
}

uint32_t CKovIdlerScan::EngineSink::OnBackupFailed(VNScanEvent* event) {
  // An event marked this way bypasses the settings and is only passed on.
  if (event && event->no_question) return Previous() ? Previous()->OnBackupFailed(event) : 0;
  return Decide(event, &IScanPageCallback::OnBackupFailed);
}

uint32_t CKovIdlerScan::EngineSink::OnReserved6(VNScanEvent* event) {
  return Previous() ? Previous()->OnReserved6(event) : 0;
}

uint32_t CKovIdlerScan::EngineSink::OnReserved7(VNScanEvent* event) {
  return Previous() ? Previous()->OnReserved7(event) : 0;
}

uint32_t CKovIdlerScan::EngineSink::OnMessage(const char* text, uint32_t length) {
  WaitForLists();
  // The previous callback gets the message first, before ScanEnd can wake the waiting thread and
  // lead to the shutdown.
  const uint32_t answer = Previous() ? Previous()->OnMessage(text, length) : 0;
  if (text && length != 0 &&
      _stricmp(std::string(text, BoundedLength(text, length)).c_str(), kScanPageEndMessage) == 0)
    ScanEnd();
  return answer;
}

uint32_t CKovIdlerScan::EngineSink::OnReserved10(uintptr_t value) {
  return Previous() ? Previous()->OnReserved10(value) : 0;
}
uint32_t CKovIdlerScan::EngineSink::OnReserved11(uintptr_t value) {
  return Previous() ? Previous()->OnReserved11(value) : 0;
}
uint32_t CKovIdlerScan::EngineSink::OnReserved12(uintptr_t value) {
  return Previous() ? Previous()->OnReserved12(value) : 0;
}
uint32_t CKovIdlerScan::EngineSink::OnReserved13(uintptr_t value) {
  return Previous() ? Previous()->OnReserved13(value) : 0;
}

uint32_t CKovIdlerScan::EngineSink::ScanStart() {
  LogPrint("CKovIdlerScan ScanStart");
  ::SetEvent(owner_->started_.Get());
  return 0;
}

// Sets the start event as well, so a scan that ends without reporting an object does not leave
// Scan waiting for a start.
uint32_t CKovIdlerScan::EngineSink::ScanEnd() {
  LogPrint("CKovIdlerScan ScanEnd");
  ::SetEvent(owner_->started_.Get());
  ::SetEvent(owner_->ended_.Get());
  return 0;
}

}  // namespace kov
