/*
 * Shows the monitor switches and two level labels, hiding the rows of monitors that are not
 * installed. Clicks only announce a change, which enables Apply; nothing is stored at that moment.
 * Levels arrive through ShowLevel, which remembers them in levels_ and skips a label that already
 * shows the same level.
 */
#include "overview_page.h"

#include "catalogue.h"
#include "kov/ui/strings.h"
#include "panel_dialog_ids.h"
#include "panel_run.h"

namespace kov::panel {
namespace {

const int kLabels[2] = {IDC_FILE_LEVEL_LABEL, IDC_MAIL_LEVEL_LABEL};

}  // namespace

OverviewPage::OverviewPage()
    : MonitorPage(IDD_PAGE_OVERVIEW, 0, "KOVPANEL_BASE", L"::/monitorsettingmain.htm", g_OverviewBindings,
                  nullptr) {}

bool OverviewPage::OnInit() {
  TranslatePanelDialog(Handle(), TemplateId());
  InitPage(true, true);
  StartSkin();
  struct Row {
    uint32_t bit;
    int controls[3];
  };
  // The web monitor has no level label; its 0 is skipped when the row is hidden.
  static const Row kRows[] = {
      {kMonitorFile, {IDC_FILE_ENABLE, IDC_FILE_NAME, IDC_FILE_LEVEL_LABEL}},
      {kMonitorMail, {IDC_MAIL_ENABLE, IDC_MAIL_NAME, IDC_MAIL_LEVEL_LABEL}},
      {kMonitorWeb, {IDC_WEB_ENABLE, IDC_WEB_NAME, 0}},
  };
  for (const Row& row : kRows) {
    if (Run().installed & row.bit) continue;
    for (int id : row.controls) {
      if (id) ::ShowWindow(Item(id), SW_HIDE);
    }
  }
  return false;
}

int OverviewPage::UpdateUIFromTemp() {
  int result = CBaseDialog::UpdateUIFromTemp();
  for (int monitor = 0; monitor < 2; ++monitor) {
    // Clearing shown_ forces the label to be written again: ShowLevel would otherwise return
    // early, since it is passed the very level that levels_ holds.
    shown_[monitor] = false;
    ShowLevel(monitor, levels_[monitor]);
  }
  return result;
}

void OverviewPage::ShowLevel(int monitor, int level) {
  if (monitor < 0 || monitor > 1) return;
  if (shown_[monitor] && levels_[monitor] == level) return;
  levels_[monitor] = level;
  shown_[monitor] = true;
  ::SetWindowTextW(Item(kLabels[monitor]), PanelText(LevelLabelString(level)).c_str());
}

bool OverviewPage::OnButtonClicked(int id, HWND) {
  switch (id) {
    case IDC_ALL_ON:
    case IDC_ALL_OFF:
    case IDC_FILE_ENABLE:
    case IDC_MAIL_ENABLE:
    case IDC_WEB_ENABLE:
      NotifySomethingChanged();
      return true;
    default:
      return false;
  }
}

}  // namespace kov::panel
