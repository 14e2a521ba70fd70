/*
 * Edits one monitor's engine switches in a modal dialog, over a table lent by the calling page or
 * alone over the monitor's own table. OnInit fills the controls, OnNotify notes changes by hand in
 * touched_, and OnCommand leads the buttons to Reset, which saves a preset at once, or to Confirm,
 * which saves the state of the list. level_ carries the result that the caller reads after
 * closing.
 */
#include "user_set_dialog.h"

#include "catalogue.h"
#include "kov/ui/controls.h"
#include "kov/ui/strings.h"
#include "panel_dialog_ids.h"
#include "panel_run.h"
#include "panel_resource.h"

namespace kov::panel {
namespace {

SettingBinding* EngineTableOf(int monitor) {
  return monitor == 2 ? g_MailEngineBindings : g_FileEngineBindings;
}
const PropertyLayoutRow* LayoutOf(int monitor) { return monitor == 2 ? kMailLayout : kFileLayout; }

}  // namespace

CUserSetDlg::CUserSetDlg(int monitor, SettingBinding* table, const PropertyLayoutRow* layout)
    : CBaseDialog(table, nullptr, layout, false), monitor_(monitor), alone_(false) {}

CUserSetDlg::CUserSetDlg(int monitor)
    : CBaseDialog(EngineTableOf(monitor), nullptr, LayoutOf(monitor), true),
      monitor_(monitor),
      alone_(true) {}

bool CUserSetDlg::OnInit() {
  TranslatePanelDialog(Handle(), IDD_USER_SET);
  // Over a page the table is shown as the page left it; alone, nobody has read it yet.
  if (alone_ && !LoadBindings()) {
    End(IDCANCEL);
    return false;
  }
  InitPage(false, true);
  if (alone_) Run().alone_window = Handle();
  ::SetWindowTextW(Handle(), PanelText(monitor_ == 2 ? IDS_MAIL_MONITOR : IDS_FILE_MONITOR).c_str());
  ui::ComboBox levels(Item(IDC_RESET_LEVEL));
  for (UINT text : {IDS_LEVEL_HIGH, IDS_LEVEL_MEDIUM, IDS_LEVEL_LOW}) levels.Add(PanelText(text));
  // A level is the list index plus 1: high is 1, medium 2 and low 3, so index 1 matches
  // reset_level_ 2.
  levels.Select(1);
  reset_level_ = 2;
  RECT mine, desktop;
  ::GetWindowRect(Handle(), &mine);
  HWND owner = ::GetWindow(Handle(), GW_OWNER);
  ::GetWindowRect(owner ? owner : ::GetDesktopWindow(), &desktop);
  // Centres the dialog: an owner 800 wide at x 100 and a dialog 300 wide give 100 + (800 - 300) /
  // 2 = 350.
  int width = mine.right - mine.left, height = mine.bottom - mine.top;
  ::SetWindowPos(Handle(), nullptr, desktop.left + (desktop.right - desktop.left - width) / 2,
                 desktop.top + (desktop.bottom - desktop.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  skin_.Load();
  skin_.ThemeWindow(Handle(), "KOVPANEL_USERSET", Module());
  return false;
}

void CUserSetDlg::OnDestroy() {
  if (alone_ && Run().alone_window == Handle()) Run().alone_window = nullptr;
  skin_.Unskin(Handle());
  CBaseDialog::OnDestroy();
}

void CUserSetDlg::Reset() {
  // Resetting from level 2 to level 2 with nothing touched writes nothing.
  if (reset_level_ != level_ || touched_) {
    level_ = reset_level_;
    LoadLevelPreset(reset_level_, Table());
    SaveBindings(Table());
  }
  UpdateUIFromTemp();
  touched_ = false;
}

void CUserSetDlg::Confirm() {
  UpdateTempFromUI();
  if (IsChanged()) SaveBindings(Table());
  // Done on OK alone, so cancelling after a change by hand keeps the level. A switch toggled and
  // toggled back still counts as custom.
  if (touched_) level_ = 0;
  End(IDOK);
}

bool CUserSetDlg::OnCommand(int code, int id, HWND control) {
  if (id == IDC_RESET_LEVEL && code == CBN_SELCHANGE) {
    reset_level_ = ui::ComboBox(control).Selection() + 1;
    return true;
  }
  if (code != BN_CLICKED) return CBaseDialog::OnCommand(code, id, control);
  switch (id) {
    case IDC_RESET:
      Reset();
      return true;
    case IDC_USER_OK:
      Confirm();
      return true;
    case IDC_USER_CANCEL:
      End(IDCANCEL);
      return true;
    default:
      return CBaseDialog::OnCommand(code, id, control);
  }
}

bool CUserSetDlg::OnNotify(int, NMHDR* header, LRESULT* result) {
  // The list tells a toggled check or a changed choice by NM_CLICK naming the item.
  if (header->code == static_cast<UINT>(NM_CLICK) && reinterpret_cast<NMPROPERTYITEM*>(header)->item) {
    // A mere press in the list sends NM_CLICK too, but with a null item.
    touched_ = true;
  }
  *result = 0;
  return false;
}

bool CUserSetDlg::OnMessage(UINT message, WPARAM, LPARAM, LRESULT*) {
  // OnCancel does nothing here, so the close button needs its own handling.
  if (message == WM_CLOSE) {
    End(IDCANCEL);
    return true;
  }
  return false;
}

}  // namespace kov::panel
