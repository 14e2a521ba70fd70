// KovPanel.exe's exit codes of its own, apart from every result of
// ShowDialog (-2, -1, 1, 2 and the custom level dialog's 1 to 4).
#pragma once

namespace kovpanel {

constexpr int kExitNoPanelLibrary = 100;  // KovPanel.dll or its export ShowDialog is missing

}  // namespace kovpanel
