#include "panel_run.h"

#include "kov/debug_log.h"
#include "panel_dialog_ids.h"

namespace kov::panel {

PanelRun& Run() {
  static PanelRun run;
  return run;
}

int __stdcall HubSinkForPanel::OnHubMessage(unsigned message, const void* /*data*/, int /*length*/) {
  HWND main = Run().main_window;
  if (message == kMsgClosePanel) {
    // The run ends as if the user cancelled.
    if (main) {
      ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    } else if (HWND alone = Run().alone_window) {
      ::PostMessageW(alone, WM_COMMAND, MAKEWPARAM(IDC_USER_CANCEL, BN_CLICKED), 0);
    } else {
      ::PostQuitMessage(0);
    }
  } else if (message == kMsgRulesChanged && main) {
    // Another program changed settings: the file and mail pages read them
    // again, on the dialog's own thread, before the sink answers.
    ::SendMessageW(main, kMsgReloadPages, 0xFF, 0);
  }
  return 0;
}

namespace {
StartupStepObserver g_step_observer = nullptr;
}  // namespace

void SetStartupStepObserver(StartupStepObserver observer) { g_step_observer = observer; }

void NoteStartupStep(const char* step) {
  if (g_step_observer) g_step_observer(step);
}

void NotifySomethingChanged() {
  if (HWND main = Run().main_window) ::PostMessageW(main, kMsgSomethingChanged, 0, 0);
}

void BroadcastSettingsChanged(uint32_t monitor) {
  const uint32_t words[2] = {monitor, monitor};
  LogPrintLevel(64, "BroadcastMsg KOV_CCENTER_KOVGUARD_SETINGCHANGE dwMonState=%d",
                static_cast<int>(monitor));
  if (Run().hub.SendToProgram("*", kMsgRulesChanged, words, sizeof(words)) != 0) {
    LogPrintLevel(64, "BroadcastMsg KOV_CCENTER_KOVGUARD_SETINGCHANGE Fail");
  }
}

}  // namespace kov::panel
