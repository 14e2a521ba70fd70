/*
 * Runs the settings panel once per call. ShowPanel checks the type and a process-wide flag,
 * ShowPanelOnce loads the language texts and takes two named mutexes, Connections opens the
 * configuration, the user rule store and the hub, and RunDialogs shows the dialog for the type.
 * These steps share the PanelRun that Run() returns and depend on their order: texts before any
 * box, mutexes before connections, connections before dialogs. Leaving ShowPanelOnce destroys its
 * locals in reverse, so the connections close before the mutexes are given up, and the language
 * service goes last.
 */
#include "show_panel.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "catalogue.h"
#include "fixed_action.h"
#include "installed_monitors.h"
#include "kov/all_users_security.h"
#include "kov/appmgr.h"
#include "kov/cfg_manager.h"
#include "kov/debug_log.h"
#include "kov/library_export.h"
#include "kov/wide_text.h"
#include "kov/program_folder.h"
#include "kov/ui/message_box.h"
#include "kov/ui/strings.h"
#include "kov/user_rule_store_api.h"
#include "kov/win_handles.h"
#include "main_dialog.h"
#include "panel_dialog_ids.h"
#include "panel_message_box.h"
#include "panel_resource.h"
#include "panel_run.h"
#include "user_set_dialog.h"

namespace kov::panel {
namespace {

constexpr int kUserRuleStoreInterface = 3;
constexpr char kDamagedConfiguration[] =
    "Damaged configuration file. To fix this problem,\t\t\t\t\t  please upgrade Ostrel Anti-Virus to a newer "
    "version.";

// Restores and raises the panel that holds the instance property.
void RaiseRunningPanel() {
  // The children of the desktop window are the top-level windows. The panel is known by a window
  // property, so its caption may be in any language.
  for (HWND window = ::GetWindow(::GetDesktopWindow(), GW_CHILD); window;
       window = ::GetWindow(window, GW_HWNDNEXT)) {
    if (!::GetPropA(window, kPanelInstanceName)) continue;
    // SW_RESTORE would shrink a maximised window, so that case is kept apart.
    if (::IsIconic(window)) {
      ::ShowWindow(window, SW_RESTORE);
    } else if (::IsZoomed(window)) {
      ::ShowWindow(window, SW_SHOWMAXIMIZED);
    }
    ::ShowWindow(window, SW_SHOW);
    ::SetForegroundWindow(window);
    return;
  }
}

// The window another program noted for the running panel in the temporary
// INI file, or null.
HWND NotedPanelWindow() {
  char temp[MAX_PATH] = "";
  ::GetTempPathA(MAX_PATH, temp);
  char file[MAX_PATH * 2];
  // GetTempPathA gives a path that ends in a backslash, so the name follows without a separator.
  wsprintfA(file, "%s%s", temp, kPanelInstanceName);
  // OPEN_EXISTING makes this a test for the file's existence that creates nothing.
  HANDLE probe = ::CreateFileA(file, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return nullptr;
  ::CloseHandle(probe);
  // A missing section or key reads as 0, which becomes the null handle the caller tests for.
  UINT value = ::GetPrivateProfileIntA("HWND", "OPTION", 0, file);
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

// Restores and raises the window noted in the temporary INI file, if any.
void RaiseNotedPanel() {
  HWND noted = NotedPanelWindow();
  // The note can outlive its window, hence IsWindow. The restore is posted so that this thread
  // does not wait for the other window's thread.
  if (noted && ::IsWindow(noted)) {
    ::PostMessageW(noted, WM_SYSCOMMAND, SC_RESTORE, 0);
    ::SetForegroundWindow(noted);
  }
}

// The connections of one run, released in the reverse order.
class Connections {
 public:
  ~Connections() { Close(); }

  // Each flag or pointer is set once its step has succeeded, so a false return at any point leaves
  // Close knowing what to undo.
  bool Open() {
    PanelRun& run = Run();
    if (!g_CfgMamanger.Initialize("Kov", 0)) {
      LogPrintLevel(4, "InitializeVnConfig Fail");
      return false;
    }
    config_ = true;
    NoteStartupStep("configuration manager loaded");
    const uint32_t descriptor[8] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0};
    g_CfgMamanger.SetDescriptor(descriptor);
    node_ = g_CfgMamanger.ReadWriteItem(kCurrentNode, kItemReaderAccess);
    if (!node_) {
      LogPrintLevel(64, "g_CfgMamanger.ReadWriteItem(Node_KovGuardC) Fail");
      return false;
    }
    run.fixed_action = ReadFixedActionSwitch();
    NoteStartupStep("settings node opened");
    policy_.Reset(::LoadLibraryA("KovPolicy.dll"));
    if (!policy_) {
      LogPrintLevel(1, "Could not load the file \"KovPolicy.dll\"! LastError=%d",
                    static_cast<int>(::GetLastError()));
      return false;
    }
    auto create = GetExport<CreateKovPolicyInterfaceProc>(policy_.Get(), "CreateKovPolicyInterface");
    if (!create) {
      LogPrintLevel(1, "Could not Get \"CreateKovPolicyInterface\" address from KovPolicy.dll! LastError=%d",
                    static_cast<int>(::GetLastError()));
      return false;
    }
    run.rules = static_cast<UserRuleStore*>(create(kUserRuleStoreInterface));
    if (!run.rules) {
      LogPrintLevel(1, "Could not Get the Rules Interface!");
      return false;
    }
    if (!run.rules->OpenDatabase()) {
      LogPrintLevel(1, "Could not Initialize user rule database!");
      return false;
    }
    database_open_ = true;
    NoteStartupStep("user rule store opened");
    // Needs run.host_folder, which ShowPanelOnce fills before it creates the Connections.
    if (!run.hub.Open(run.host_folder.c_str(), kPanelClientName, &run.sink)) return false;
    NoteStartupStep("hub connected");
    run.installed = ReadInstalledMonitors();
    return true;
  }

  void Close() {
    PanelRun& run = Run();
    // The node is committed and released while the configuration manager is still up.
    if (node_) {
      node_->CommitNode();
      node_->Release();
      node_ = nullptr;
    }
    if (config_) g_CfgMamanger.Uninitialize();
    config_ = false;
    run.hub.Close();
    // The rules object comes from KovPolicy.dll, so it must be released before policy_ unloads the
    // library that holds its code.
    if (run.rules) {
      if (database_open_) run.rules->CloseDatabase();
      run.rules->Release();
      run.rules = nullptr;
    }
    database_open_ = false;
    policy_.Reset();
  }

 private:
  bool config_ = false;
  IVNConfigNode* node_ = nullptr;
  ScopedLibrary policy_;
  bool database_open_ = false;
};

int RunDialogs(int type) {
  if (type <= 3) {
    // The dialog makes itself the main window while its window exists.
    CVnConfigDlg dialog(type);
    return static_cast<int>(dialog.DoModal(IDD_MAIN_DIALOG, nullptr));
  }
  // Type 4 becomes monitor 1 (file) and type 5 monitor 2 (mail).
  int monitor = type == 4 ? 1 : 2;
  CUserSetDlg dialog(monitor);
  // Alone, the dialog starts from the level stored for the monitor.
  dialog.SetLevel(
      g_CfgMamanger.GetItemInt(kLevelNode, monitor == 1 ? kFileLevelItem : kMailLevelItem, kDefaultLevel));
  dialog.DoModal(IDD_USER_SET, nullptr);
  // The level is returned whichever button closed the dialog, because a reset is saved at once and
  // holds even after Cancel. Custom (0) gives 1, level 2 gives 3.
  return dialog.Level() + 1;
}

// Set while a call of this process runs the panel: a second call (another
// thread of the host) only raises it, and leaves the run's host folder and
// language service alone.
std::atomic<bool> g_running{false};

int ShowPanelOnce(int type) {
  PanelRun& run = Run();
  run.host_folder = ProgramFolder();
  // The language service is held for the run; without it the panel's own texts show.
  struct LanguageScope {
    explicit LanguageScope(ui::LanguagePart* part) : part_(part) {
      part_->Load();
      if (part_->Service()) part_->Service()->SelectBlock(kPanelLanguageBlock);
      SetPanelLanguage(part_->Service());
    }
    // The pointer that PanelText uses is cleared first, so no text is asked of a service already
    // unloaded.
    ~LanguageScope() {
      SetPanelLanguage(nullptr);
      part_->Unload();
    }
    ui::LanguagePart* part_;
  } language(&run.language);
  NoteStartupStep("language service");
  // Every box of the run carries the panel's title.
  ui::SetApplicationTitle(PanelText(IDS_APP_TITLE));
  AllUsersSecurity local_security(SharedObjectKind::kMutex);
  // Nobody waits on this mutex: its existence marks a running panel, so the handle must stay open
  // until the run ends.
  ScopedHandle local(::CreateMutexA(local_security.Get(), FALSE, kPanelInstanceName));
  // CreateMutexA also succeeds when the name exists and tells so by the last error, which must be
  // read before another call changes it. A mutex that could not be created counts as a running
  // panel too.
  bool local_existed =
      !local || ::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_ACCESS_DENIED;
  if (local_existed) RaiseRunningPanel();
  ScopedHandle global;
  bool global_existed = false;
  // The low byte is the major Windows version; below 5 the global check is left out and
  // global_existed stays false.
  if (LOBYTE(LOWORD(::GetVersion())) >= 5) {
    char name[128];
    wsprintfA(name, "Global\\%s", kPanelGlobalName);
    AllUsersSecurity global_security(SharedObjectKind::kMutex);
    global.Reset(::CreateMutexA(global_security.Get(), FALSE, name));
    global_existed =
        !global || ::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_ACCESS_DENIED;
  }
  // The local name was free but the global one taken: the panel runs in another session, so there
  // is no window here to raise and the user is told instead.
  if (!local_existed && global_existed) {
    ui::SetApplicationTitle(PanelText(IDS_PANEL_CAPTION));
    PanelMessageBox(nullptr, PanelText(IDS_OTHER_USER_PANEL), MB_OK);
    ui::SetApplicationTitle(PanelText(IDS_APP_TITLE));
    return -2;
  }
  if (local_existed) {
    RaiseNotedPanel();
    return -2;
  }

  NoteStartupStep("single instance");
  Connections connections;
  if (!connections.Open()) {
    // Whichever step of Open failed, the user sees this one text.
    PanelMessageBox(nullptr, ToWide(kDamagedConfiguration), MB_OK);
    return 2;
  }
  // run.installed is read at the end of Open, so this test cannot come earlier.
  if (run.installed == 0) {
    LogPrintLevel(8, "All Mon is not install");
    return -1;
  }
  return RunDialogs(type);
}

}  // namespace

int ShowPanel(int type) {
  if (type < 0 || type > 5) return -1;
  // exchange sets the flag and returns its old value in one step, so of two threads arriving
  // together one gets false and runs the panel.
  if (g_running.exchange(true)) {
    RaiseRunningPanel();
    RaiseNotedPanel();
    return -2;
  }
  int result = ShowPanelOnce(type);
  // Cleared after ShowPanelOnce has returned, when its mutexes and connections are already
  // released.
  g_running = false;
  return result;
}

}  // namespace kov::panel
