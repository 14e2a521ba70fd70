// The state of one panel run that its dialogs share: the host folder, the
// main window, the installed monitors, the fixed-action switch, the user rule
// store and the hub connection; and what the dialogs tell each other and the
// rest of the suite.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "kov/hub_client.h"
#include "kov/ui/language_part.h"
#include "panel_translation.h"

namespace kov {
class UserRuleStore;
}

namespace kov::panel {

// Window messages of the panel.
constexpr UINT kMsgLevelChanged = 3024;         // to the page container: wParam 0 file / 1 mail, lParam level
constexpr UINT kMsgSomethingChanged = 3025;     // to the main dialog: Apply is enabled
constexpr UINT kMsgReloadPages = WM_APP + 219;  // to the main dialog: wParam the monitor mask

// Single-instance names: local mutex and window property, and the global mutex.
constexpr char kPanelInstanceName[] = "{A41F3B7C-5D2E-4c68-B7A9-0E3D5F1C2B84}";
constexpr char kPanelGlobalName[] = "{2E7B9D15-C8A3-4f27-9D61-7A4E0B3C5F96}";
constexpr char kPanelClientName[] = "KovPanel.exe";

// The hub message that closes a running panel.
constexpr unsigned kMsgClosePanel = 100;

class HubSinkForPanel : public IHubSink {
 public:
  int __stdcall OnHubMessage(unsigned message, const void* data, int length) override;
};

struct PanelRun {
  std::string host_folder;  // the process's program folder, no trailing separator
  HWND main_window = nullptr;
  HWND alone_window = nullptr;  // the custom level dialog run alone (types 4, 5)
  uint32_t installed = 0;       // monitor mask
  bool fixed_action = false;
  UserRuleStore* rules = nullptr;  // open while the run lasts
  HubClient hub;
  HubSinkForPanel sink;
  ui::LanguagePart language;  // the common plug-in's language service, when there is one
};

// The run of this process (one at a time).
PanelRun& Run();

// The start-up steps of a run, told to an observer (a benchmark that wants
// to see where the time goes); none by default.
using StartupStepObserver = void (*)(const char* step);
void SetStartupStepObserver(StartupStepObserver observer);
void NoteStartupStep(const char* step);

// Posts kMsgSomethingChanged to the main window, when there is one.
void NotifySomethingChanged();

// The settings-changed broadcast: message 219 to every program, two words
// holding `monitor` (0x20, 0x40 or 0x80). Logged; its result changes nothing.
void BroadcastSettingsChanged(uint32_t monitor);

}  // namespace kov::panel
