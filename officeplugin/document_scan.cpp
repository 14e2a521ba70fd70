/*
 * Scans one Office document and turns what the scan callback heard into the HRESULT for the
 * caller. ScanDocument keeps the settings, dialog services and callback on its stack and drives a
 * ScanRun inside an exception barrier. Prepare gathers the interfaces and settings and decides
 * whether to scan at all; Scan then loads the language, virus information and log objects and
 * passes the path to the middle layer. The callback is built on the same settings and services
 * that the run fills in, so both must be filled before scanning starts. Destroying the run
 * releases interfaces before the libraries they came from.
 */
#include "document_scan.h"

#include <ctime>
#include <string>

#include "kov/app_manager_loader.h"
#include "kov/appmgr.h"
#include "kov/debug_log.h"
#include "kov/exception_barrier.h"
#include "kov/hub_client.h"
#include "kov/library_export.h"
#include "kov/paths.h"
#include "kov/program_folder.h"
#include "kov/vn_config_base.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"
#include "scan_callback.h"
#include "scan_rules.h"

namespace kov {
namespace {

constexpr uint32_t kOfficeApplication = 0x400E;
constexpr uint32_t kLogApplication = 0x4001;
constexpr uint32_t kSwitchListApplication = 0x4013;
constexpr uint32_t kLogNodeSelector = 2;
constexpr uint32_t kSuiteNodeSelector = 3;
constexpr char kMonitorProgram[] = "KOVGUARDD.EXE";
constexpr unsigned kHubScanBegins = 505;
constexpr unsigned kHubScanEnds = 506;
constexpr int kLanguageBlock = 2300000;

void Log(const char* text) { LogPrintLevel(kLogAction, "%s", text); }

std::string Utf8ToAnsi(const char* utf8) { return FromWide(ToWide(utf8, CP_UTF8)); }

// Gives the folder without its trailing backslash, so "C:\a\b.dll" becomes "C:\a" and callers add
// their own separator. A path with no backslash gives an empty string, which callers treat as
// failure.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A null module stands for the host executable. A result that fills the buffer may be cut short,
// so it is reported as empty rather than used as a wrong path.
std::string ModulePath(HMODULE module) {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  return (length == 0 || length >= MAX_PATH) ? std::string() : std::string(path, length);
}

// Clearing the pointer after the release lets teardown run again without releasing the same
// reference twice.
template <class T>
void ReleaseOnce(T** object) {
  if (*object) (*object)->Release();
  *object = nullptr;
}

// Step 1: the suite's settings file is named in NetConfig.ini beside the host
// program; a RunOnce value of that name means a restart is pending.
bool RestartPending() {
  std::string ini = ProgramFolder() + "\\NetConfig.ini";
  char name[MAX_PATH] = {};
  GetPrivateProfileStringA("SETTING", "INI", "Kov.ini", name, sizeof(name), ini.c_str());
  // The value name is the settings file name without its last extension: the default "Kov.ini" is
  // looked up as "Kov".
  if (char* dot = strrchr(name, '.')) *dot = '\0';
  ScopedKey run_once;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, KEY_READ,
                    run_once.Receive()) != ERROR_SUCCESS)
    return false;
  // Only whether the value holds text matters: one longer than the buffer
  // (ERROR_MORE_DATA) is a pending restart too.
  char value[1024] = {};
  // Registry strings need not end in a zero. Offering one byte less than the buffer keeps the last
  // zero in place, so the text is terminated whatever was stored.
  DWORD size = sizeof(value) - 1;
  DWORD type = 0;
  LONG read = RegQueryValueExA(run_once.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  if (read == ERROR_MORE_DATA) return true;
  return read == ERROR_SUCCESS && size > 0 && value[0] != '\0';
}

// Step 8: "Office" in a switched-off list (item 2 of two suite nodes).
bool OfficeSwitchedOff(const std::string& manager_folder) {
  CVnConfigBase client(manager_folder.c_str());
  const uint32_t descriptor[4] = {kSuiteApplication, kSuiteApplication, kSuiteApplication,
                                  kSwitchListApplication};
  if (client.InitializeVnConfig(kSwitchListApplication, descriptor, nullptr) != 0 || !client.CfgMgr())
    return false;
  // Selector 4 is tried before 2, and the first list that names Office settles the answer. A node
  // that cannot be opened or read counts as not naming it, so a configuration failure leaves
  // scanning on.
  for (uint32_t selector : {4u, 2u}) {
    const uint32_t path[4] = {kSuiteApplication, 2, selector, 0};
    uint32_t flags = kNodeRead;
    IVNConfigNode* node = nullptr;
    if (client.CfgMgr()->OpenNode(path, &flags, descriptor, &node) != kCfgOk || !node) continue;
    uint32_t size = 0;
    bool named = false;
    // The null buffer makes this a size query, where kCfgMoreData is the expected answer. The size
    // is bounded before it is used to allocate the string.
    if (node->ReadRaw(2, nullptr, &size) == kCfgMoreData && size > 0 && size <= kCfgMaxValueSize) {
      std::string text(size, '\0');
      uint32_t got = size;
      if (node->ReadString(2, &text[0], &got) == kCfgOk) named = NamesOffice(text.c_str());
    }
    node->Release();
    if (named) return true;
  }
  return false;
}

// Adds the time since the last lap to a step of `times`; does nothing
// without a record.
class StepClock {
 public:
  explicit StepClock(ScanStepTimes* times) : times_(times) {
    if (!times_) return;
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    frequency_ = static_cast<double>(value.QuadPart);
    QueryPerformanceCounter(&value);
    last_ = value.QuadPart;
  }
  void Lap(ScanStep step) {
    if (!times_) return;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Ticks become milliseconds: 25,000 ticks at 10,000,000 per second add 25,000 * 1000 /
    // 10,000,000 = 2.5 ms. Adding instead of assigning means a step lapped twice, or a record used
    // for several scans, accumulates.
    times_->ms[step] += static_cast<double>(now.QuadPart - last_) * 1000.0 / frequency_;
    last_ = now.QuadPart;
  }

 private:
  ScanStepTimes* times_;
  double frequency_ = 1;
  LONGLONG last_ = 0;
};

// Everything one scan builds, released in reverse order when it goes.
class ScanRun {
 public:
  ScanRun(HINSTANCE module, const MSOAVINFO& info, ScanCallback* callback, DialogServices* services,
          DocScanSettings* settings, StepClock* clock)
      : module_(module),
        info_(info),
        callback_(callback),
        services_(services),
        settings_(settings),
        clock_(clock) {}
  // Time since the last lap goes to the summary step even when Prepare stopped early. The clock is
  // used here, so it must outlive the run.
  ~ScanRun() {
    clock_->Lap(kStepSummary);
    TearDown();
    clock_->Lap(kStepTearDown);
  }
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;

  // Steps 1 to 9: false when the document is not to be scanned.
  bool Prepare();
  // Steps 10 to 22.
  void Scan();

 private:
  bool OpenEnvironment();
  bool ReadSettings();
  void TearDown();

  HINSTANCE module_;
  // The request is held by reference and the four pointers below are borrowed; the caller keeps
  // them all alive until the run is destroyed.
  const MSOAVINFO& info_;
  ScanCallback* callback_;
  DialogServices* services_;
  DocScanSettings* settings_;
  StepClock* clock_;

  std::string module_folder_;
  ScopedLibrary appmgr_library_;
  // The interface pointers from here to middle_ each hold one reference, given back in TearDown.
  // They are stored as soon as they are obtained, so a step that fails halfway can simply return
  // false.
  IVNObject* scan_client_ = nullptr;
  IVNAppMgr* app_mgr_ = nullptr;
  IVNAppEnv* env_ = nullptr;
  IVNAppEnv* log_env_ = nullptr;
  IVNAppEnv* suite_env_ = nullptr;
  IVNScanMiddle* middle_ = nullptr;
  ScopedLibrary common_library_;
  // Kept exactly as GetDLLObject returned it, before StepBackObject adjusts it; a non-null value
  // tells TearDown that something has to be handed back.
  void* virus_info_handed_out_ = nullptr;
  std::string saved_directory_;
  bool directory_changed_ = false;
};

bool ScanRun::OpenEnvironment() {
  appmgr_library_.Reset(LoadLibraryA((module_folder_ + "\\" + kAppMgrLibrary).c_str()));
  auto get_module = GetExport<GetVNModuleFn>(appmgr_library_.Get(), kAppMgrModuleExport);
  IVNModule* module = get_module ? get_module() : nullptr;
  if (!module) return false;
  // The object's first reference is dropped once QueryInterface has supplied the wanted one,
  // leaving the caller a single reference to own. Success is judged by the output pointer, which
  // must be null on entry.
  auto create = [&](uint32_t class_id, void** out) {
    IVNObject* created = nullptr;
    if (module->CreateObject(class_id, nullptr, &created) != kCfgOk || !created) return false;
    created->QueryInterface(1, out);
    created->Release();
    return *out != nullptr;
  };
  void* client = nullptr;
  void* app_mgr = nullptr;
  if (!create(VNID_ScanClient, &client)) return false;
  scan_client_ = static_cast<IVNObject*>(client);
  if (!create(VNID_VNAppMgr, &app_mgr)) return false;
  app_mgr_ = static_cast<IVNAppMgr*>(app_mgr);
  if (app_mgr_->SetConfigFile(ProductConfigFile("Kov").c_str()) != kCfgOk) return false;
  const uint32_t descriptor[4] = {kSuiteApplication, kSuiteApplication, kSuiteApplication,
                                  kOfficeApplication};
  if (app_mgr_->CreateAppEnv(&env_, kOfficeApplication, 0, descriptor) != kCfgOk || !env_) return false;
  VNClientPair pair = {1, static_cast<IVNScanClient*>(scan_client_)};
  return env_->AttachClient(&pair) == kCfgOk;
}

bool ScanRun::ReadSettings() {
  IVNCfgInfo* root = env_->GetConfig();
  if (!root) return false;
  int32_t office_on = 0, monitor_on = 0, virus = 0, kill_fail = 0, backup_fail = 0;
  if (root->ReadInt(9, &office_on, nullptr) != kCfgOk || root->ReadInt(3, &monitor_on, nullptr) != kCfgOk ||
      root->ReadInt(10, &virus, nullptr) != kCfgOk || root->ReadInt(11, &kill_fail, nullptr) != kCfgOk ||
      root->ReadInt(109, &backup_fail, nullptr) != kCfgOk)
    return false;
  // The length is asked for first, and both answers that can carry a size are accepted. The upper
  // bound also keeps size + 1 from wrapping to zero, the extra byte leaving room for the
  // terminator.
  uint32_t size = 0;
  int sized = root->ReadRaw(4, nullptr, &size);
  if ((sized != kCfgOk && sized != kCfgMoreData) || size > kCfgMaxValueSize) return false;
  std::string text(size + 1, '\0');
  uint32_t got = size + 1;
  if (root->ReadString(4, &text[0], &got) != kCfgOk) return false;
  // The three actions are stored only after the reads above have all succeeded, so a failure there
  // leaves the callback's settings as they were.
  settings_->virus_action = virus;
  settings_->kill_fail_action = kill_fail;
  settings_->backup_fail_action = backup_fail;

  // Step 6: the log switch of the log environment.
  const uint32_t log_descriptor[4] = {kSuiteApplication, kSuiteApplication, kSuiteApplication,
                                      kLogApplication};
  const uint32_t office_descriptor[4] = {kSuiteApplication, kSuiteApplication, kSuiteApplication,
                                         kOfficeApplication};
  if (app_mgr_->CreateAppEnv(&log_env_, kLogApplication, 0, office_descriptor) != kCfgOk || !log_env_ ||
      !log_env_->GetConfig())
    return false;
  IVNConfigNode* node = nullptr;
  if (log_env_->GetConfig()->OpenSubNode(kLogNodeSelector, kNodeRead, log_descriptor, &node) != kCfgOk ||
      !node)
    return false;
  int32_t log_on = 0;
  int read = node->ReadInt(33, &log_on, nullptr);
  // Released before the read result is checked, so that the failure return does not leave the node
  // referenced.
  node->Release();
  if (read != kCfgOk) return false;
  settings_->log_on = log_on;

  // Step 7: item 97 of the suite's node, read for the suite's sake only.
  const uint32_t suite_descriptor[4] = {kSuiteApplication, kSuiteApplication, kSuiteApplication,
                                        kSuiteApplication};
  // Failure in this block is ignored: the value goes no further and has no say in whether the
  // document is scanned.
  if (app_mgr_->CreateAppEnv(&suite_env_, kSuiteApplication, 0, suite_descriptor) == kCfgOk && suite_env_ &&
      suite_env_->GetConfig()) {
    IVNConfigNode* suite_node = nullptr;
    if (suite_env_->GetConfig()->OpenSubNode(kSuiteNodeSelector, kNodeRead, suite_descriptor, &suite_node) ==
            kCfgOk &&
        suite_node) {
      int32_t fixed_action = 0;
      suite_node->ReadInt(97, &fixed_action, nullptr);
      suite_node->Release();
    }
  }
  // The current directory belongs to the whole host process, so the old one is remembered for
  // TearDown. If it does not fit the buffer it could not be restored, and the directory is then
  // left alone.
  char directory[MAX_PATH] = {};
  DWORD length = GetCurrentDirectoryA(MAX_PATH, directory);
  if (length > 0 && length < MAX_PATH) {
    saved_directory_ = directory;
    directory_changed_ = SetCurrentDirectoryA(module_folder_.c_str()) != FALSE;
  }
  clock_->Lap(kStepSettings);
  // Step 8.
  bool scan = monitor_on != 0 && office_on != 0 && !OfficeSwitchedOff(module_folder_);
  clock_->Lap(kStepSwitchCheck);
  return scan;
}

// The cheap registry check comes before any library is loaded. Each later step depends on the one
// before: the module folder locates the application manager, which creates env_, which in turn
// supplies the settings, the engine handle and the middle layer.
bool ScanRun::Prepare() {
  if (RestartPending()) return false;
  if (!(info_.fPath)) return false;
  clock_->Lap(kStepRestartCheck);
  module_folder_ = FolderOf(ModulePath(module_));
  if (module_folder_.empty() || !OpenEnvironment()) return false;
  clock_->Lap(kStepEnvironment);
  if (!ReadSettings()) return false;
  uintptr_t handle = env_->GetObjectHandle(kEnvScanEngineHandle, 0);
  IVNObject* middle = nullptr;
  if (!handle || env_->CreateEnvObject(kEnvScanMiddleLayer, handle, &middle) != kCfgOk || !middle)
    return false;
  middle_ = static_cast<IVNScanMiddle*>(middle);
  clock_->Lap(kStepMiddleLayer);
  return true;
}

void ScanRun::Scan() {
  Log(Utf8ToAnsi(u8"获取语言和病毒信息接口 szVnAppMgr! ").c_str());
  std::string common_path = module_folder_ + "\\vncommon.dll";
  common_library_.Reset(LoadLibraryA(common_path.c_str()));
  ILanguageService* language = nullptr;
  IVirusInfo* virus_info = nullptr;
  if (common_library_) {
    Log("Load vncommon ok!");
    if (auto get = GetExport<GetDLLObjectFn>(common_library_.Get(), "GetDLLObject")) {
      Log("Get fun!");
      // The export hands out pointers that StepBackObject must convert before they can be used as
      // the interface. Both objects live in vncommon.dll, so common_library_ has to stay loaded
      // while they are in use.
      language = static_cast<ILanguageService*>(StepBackObject(get(kLanguageServiceObject, 0)));
      virus_info_handed_out_ = get(kVnCommonVirusInfo, 0);
      virus_info = static_cast<IVirusInfo*>(StepBackObject(virus_info_handed_out_));
    }
  }
  if (language) {
    Log("Set language!");
    Log("InitLanguages !");
    language->SetLanguageFolder((module_folder_ + "\\LANGUAGE\\").c_str());
    language->SelectBlock(kLanguageBlock);
    Log("Set code page !");
    char data[MAX_PATH] = {};
    GetDataPath(MAX_PATH, "Kov", data);
    std::string language_ini = std::string(data) + "Language.ini";
    // The language service's own default applies when Language.ini or its CodePage entry is
    // absent.
    language->SetCodePage(GetPrivateProfileIntA(
        "LANGUAGE", "CodePage", static_cast<int>(language->DefaultCodePage()), language_ini.c_str()));
  }
  Log("g_pVirInfo->InitEnv() !");
  if (virus_info) {
    Log("g_pVirInfo->InitEnv() !");
    virus_info->InitEnv(nullptr);
  }
  // The callback was built with this same services object, so filling it here, ahead of
  // ScanTargets, makes the language and virus information available during the scan. Either
  // pointer may be null if vncommon.dll or its export was not found.
  services_->module = module_;
  services_->module_folder = module_folder_;
  services_->language = language;
  services_->virus_info = virus_info;
  clock_->Lap(kStepCommon);

  // Step 14: no scan inside an embedded Office instance.
  std::string command_line = GetCommandLineA();
  LogPrintLevel(kLogAction, "cmd line:%s", command_line.c_str());
  // Returning here comes before the hub and log are opened, so there is no begin notice to
  // balance; what was loaded so far is released by the destructor.
  if (IsEmbeddedInstance(command_line)) {
    Log("IsSVCHost!");
    return;
  }
  Log("Not Svchost! ");

  // Step 15: the monitor service hears that a scan begins.
  // The hub library and the tag file lie beside the loaded vncommon.dll;
  // without it there is no hub and the tag keeps its default.
  std::string common_folder = common_library_ ? FolderOf(ModulePath(common_library_.Get())) : std::string();
  HubClient hub;
  // The notice has a 1 in byte 0, zeros in bytes 1 to 3 and the host program's path from byte 4
  // on: 4 + 260 = 264 bytes. The last byte is set to zero afterwards because a truncated path may
  // come back unterminated. The same buffer is sent again when the scan ends.
  char notice[264] = {};
  notice[0] = 1;
  GetModuleFileNameA(nullptr, notice + 4, 260);
  notice[263] = '\0';
  if (!common_folder.empty() && hub.Open(common_folder.c_str(), "vndocguard", nullptr))
    hub.SendToProgram(kMonitorProgram, kHubScanBegins, notice, sizeof(notice));

  clock_->Lap(kStepHub);

  // Step 16.
  const wchar_t* path = info_.u.pwzFullPath;
  // The size is in bytes and includes the terminator: a path of 10 characters gives (10 + 1) * 2 =
  // 22. The target points at the caller's string instead of copying it.
  VNScanTarget target = {1, 1, static_cast<uint32_t>((wcslen(path) + 1) * sizeof(wchar_t)), path};
  uint32_t start = static_cast<uint32_t>(time(nullptr));

  // Step 17: the log object.
  ScopedLibrary log_library(LoadLibraryA((module_folder_ + "\\VnLog.dll").c_str()));
  if (auto query = GetExport<QueryLogObjectFn>(log_library.Get(), "QueryModuleObj"))
    callback_->SetLog(query());
  clock_->Lap(kStepLogLibrary);

  // Step 18.
  char tag[64] = {};
  if (common_folder.empty())
    lstrcpynA(tag, kVirusLibraryTag, sizeof(tag));
  else
    GetPrivateProfileStringA("product", "viruslibtag", "kov", tag, sizeof(tag),
                             (common_folder + "\\vltag.ini").c_str());

  // Step 19.
  if (middle_->ScanStart(0, tag, 0) && middle_->SetScanCallback(callback_)) {
    clock_->Lap(kStepScanStart);
    middle_->ScanTargets(&target, 1);
    clock_->Lap(kStepScanTargets);
    middle_->ScanFinish();
    clock_->Lap(kStepScanFinish);
  }

  // Step 20: the summary, only when a virus was counted.
  if (IVnLog* log = callback_->Log()) {
    if (callback_->Viruses() > 0) {
      uint32_t end = static_cast<uint32_t>(time(nullptr));
      if (settings_->log_on != 0)
        log->WriteSummaryRecord(start, end, kLogModuleOffice, callback_->Viruses(), callback_->Removed(),
                                callback_->Files() - 1u);
      // The count is cleared even when logging is off, so viruses already dealt with here are not
      // summarised again from this callback.
      callback_->ResetViruses();
    }
    // Step 21.
    if (auto release = GetExport<ReleaseLogObjectFn>(log_library.Get(), "ReleaseObj")) release(log, log);
    callback_->SetLog(nullptr);
  }
  log_library.Reset();

  // Step 22: the scan ended.
  if (hub.IsOpen()) hub.SendToProgram(kMonitorProgram, kHubScanEnds, notice, sizeof(notice));
  hub.Close();
}

// The order matters. The shared service pointers are cleared first because the callback outlives
// the run and they refer to vncommon.dll. Interfaces are then released from the newest layer down
// to the scan client, and the libraries go after them, since releasing an object runs code inside
// its library. It copes with a run that stopped at any step, as members not reached are still
// null.
void ScanRun::TearDown() {
  services_->language = nullptr;
  services_->virus_info = nullptr;
  if (virus_info_handed_out_) {
    if (auto release = GetExport<ReleaseDLLObjectFn>(common_library_.Get(), "ReleaseDLLObject"))
      release(kVnCommonVirusInfo, StepBackObject(virus_info_handed_out_));
    virus_info_handed_out_ = nullptr;
  }
  ReleaseOnce(&middle_);
  ReleaseOnce(&suite_env_);
  ReleaseOnce(&log_env_);
  ReleaseOnce(&env_);
  ReleaseOnce(&app_mgr_);
  ReleaseOnce(&scan_client_);
  common_library_.Reset();
  appmgr_library_.Reset();
  // Guarded by the flag, because the saved path is meaningful only if the directory was really
  // changed.
  if (directory_changed_) SetCurrentDirectoryA(saved_directory_.c_str());
  directory_changed_ = false;
}

}  // namespace

HRESULT ScanDocument(HINSTANCE module, const MSOAVINFO* info, ScanStepTimes* times) {
  // A missing request, one without a path or a document type that is not scanned is answered with
  // S_OK, before anything is set up.
  if (!info || !info->fPath || !IsScannableDocument(info->u.pwzFullPath)) return S_OK;
  DocScanSettings settings;
  DialogServices services;
  // Declared outside the barrier so that its last result can still be read after the run is gone,
  // including when an exception ended it.
  ScanCallback callback(settings, services);
  // Nothing thrown here may reach Office: a run that stops on an error
  // answers with what the callback heard up to then (the run's members are
  // released on the way out).
  GuardedVoid("document scan", [&] {
    // The clock is declared before the run, so it is destroyed after it and can still time the
    // teardown.
    StepClock clock(times);
    ScanRun run(module, *info, &callback, &services, &settings, &clock);
    if (run.Prepare()) run.Scan();
  });
  return ScanResultOfKind(callback.LastKind());
}

}  // namespace kov
