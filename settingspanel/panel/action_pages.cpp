/*
 * Sets up pages that hold action combos and a prompt time field, and reports the user's edits. The
 * kind given to the constructor picks the template, the binding table and the combo texts. OnInit
 * fills the combos, lets InitPage show the settings and then applies the fixed-action switch.
 * Until OnInit ends, filling_ holds back change notices from the prompt time; afterwards OnCommand
 * turns edits into NotifySomethingChanged.
 */
#include "action_pages.h"

#include <commctrl.h>

#include <vector>

#include "catalogue.h"
#include "fixed_action.h"
#include "kov/ui/controls.h"
#include "kov/ui/strings.h"
#include "panel_dialog_ids.h"
#include "panel_run.h"
#include "tab_placement.h"

namespace kov::panel {
namespace {

UINT TemplateOf(ActionPage::Kind kind) {
  return kind == ActionPage::kFileSub   ? IDD_FILE_SUB1
         : kind == ActionPage::kMailSub ? IDD_MAIL_SUB1
                                        : IDD_PAGE_WEB;
}

SettingBinding* TableOf(ActionPage::Kind kind) {
  return kind == ActionPage::kFileSub   ? g_FileBindings
         : kind == ActionPage::kMailSub ? g_MailBindings
                                        : g_WebBindings;
}

}  // namespace

// A file or mail sub page binds the same table as the LevelPage that holds it. Only the web page
// passes a monitor bit of its own.
ActionPage::ActionPage(Kind kind)
    : MonitorPage(TemplateOf(kind), kind == kWeb ? kMonitorWeb : 0,
                  kind == kFileSub   ? "KOVPANEL_FILE_SUB1"
                  : kind == kMailSub ? "KOVPANEL_MAIL_SUB1"
                                     : "KOVPANEL_WEB",
                  L"::/monitorsettingweb.htm", TableOf(kind), nullptr, kind == kWeb),
      kind_(kind) {}

void ActionPage::FillCombos() {
  struct Combo {
    int id;
    std::vector<UINT> texts;
  };
  std::vector<Combo> combos;
  if (kind_ == kWeb) {
    combos.push_back({IDC_ACTION, {IDS_ASK_USER, IDS_RUN_SCRIPT, IDS_SKIP_SCRIPT}});
  } else {
    combos.push_back({IDC_ACTION, {IDS_ASK_USER, IDS_CLEAN, IDS_DELETE, IDS_IGNORE}});
    combos.push_back({IDC_CLEAN_FAILED, {IDS_ASK_SHORT, IDS_DELETE_SHORT, IDS_IGNORE}});
    combos.push_back({IDC_SUSPECT_ACTION, {IDS_ASK_USER, IDS_CLEAN, IDS_DELETE, IDS_IGNORE}});
  }
  for (const Combo& combo : combos) {
    ui::ComboBox box(Item(combo.id));
    // Clearing a combo drops its selection too, so the index is read first and put back once the
    // new texts are in. A negative index means nothing was selected.
    int selection = box.Selection();
    box.Clear();
    for (UINT text : combo.texts) box.Add(PanelText(text));
    if (selection >= 0) box.Select(selection);
  }
}

bool ActionPage::OnInit() {
  TranslatePanelDialog(Handle(), TemplateId());
  if (kind_ != kWeb) PlaceInTab(Handle());
  FillCombos();
  InitPage(kind_ == kWeb, true);
  if (Run().fixed_action) {
    for (int id : {IDC_ACTION, IDC_CLEAN_FAILED, IDC_SUSPECT_ACTION}) {
      int index = FixedActionIndex(id, kind_ == kWeb);
      // The list names all three combos for every kind, so a control that is absent from the page,
      // or a negative index, is passed over.
      if (index < 0 || !Item(id)) continue;
      ui::ComboBox(Item(id)).Select(index);
      ::EnableWindow(Item(id), FALSE);
    }
  }
  ::SendMessageW(Item(IDC_PROMPT_SPIN), UDM_SETRANGE, 0, MAKELPARAM(100, 1));
  StartSkin();
  filling_ = false;
  return false;
}

bool ActionPage::OnCommand(int code, int id, HWND control) {
  // An emptied field becomes 1, the lowest value allowed, only when it loses focus, so the user
  // can clear it before typing a new number.
  if (id == IDC_PROMPT_TIME) {
    if (code == EN_CHANGE && !filling_) {
      NotifySomethingChanged();
      ValidateNumberEdit(IDC_PROMPT_TIME, 1, 100);
    } else if (code == EN_KILLFOCUS && ::GetWindowTextLengthW(control) == 0) {
      ::SetWindowTextA(control, "1");
    }
    return true;
  }
  if (code == CBN_SELCHANGE && (id == IDC_ACTION || id == IDC_CLEAN_FAILED || id == IDC_SUSPECT_ACTION)) {
    NotifySomethingChanged();
    return true;
  }
  if (code == BN_CLICKED && (id == IDC_CHECK_1037 || id == IDC_CHECK_1066 || id == IDC_CHECK_1061)) {
    NotifySomethingChanged();
    return true;
  }
  return MonitorPage::OnCommand(code, id, control);
}

}  // namespace kov::panel
