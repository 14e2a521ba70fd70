/*
 * Runs the file or the mail monitor page from one class, with TwinOf supplying whatever differs
 * between the two. The slider, the default button and the custom dialog all end in level_, which
 * drives the description and the buttons. The slider and the default button only mark the level as
 * pending; UpdateTempFromUI later copies its preset, while OnCustomLevel writes a changed level at
 * once. last_applied_ ties these paths together by telling whether a preset still has to be
 * copied.
 */
#include "level_page.h"

#include <commctrl.h>

#include "action_pages.h"
#include "catalogue.h"
#include "config_access.h"
#include "kov/ui/strings.h"
#include "outside_editors.h"
#include "panel_dialog_ids.h"
#include "panel_run.h"
#include "second_sub_pages.h"
#include "user_set_dialog.h"

namespace kov::panel {
namespace {

// One row of differences between the file and the mail page. Both rows must be filled in the same
// field order, since they are initialised by position.
struct Twin {
  UINT page_template;
  uint32_t bit;
  const char* skin;
  const wchar_t* help;
  SettingBinding* table;
  SettingBinding* engine_table;
  const PropertyLayoutRow* layout;
  uint32_t level_item;
  int slider, tabs, custom, default_level, extra;
  UINT descriptions[4];  // custom, high, medium, low
};

const Twin& TwinOf(bool mail) {
  static const Twin kFile = {
      IDD_PAGE_FILE,
      kMonitorFile,
      "KOVPANEL_FILE",
      L"::/monitorsettingfile.htm",
      g_FileBindings,
      g_FileEngineBindings,
      kFileLayout,
      kFileLevelItem,
      IDC_FILE_SLIDER,
      IDC_FILE_TABS,
      IDC_FILE_CUSTOM,
      IDC_FILE_DEFAULT,
      IDC_FILE_EXCLUSIONS,
      {IDS_FILE_LEVEL_CUSTOM, IDS_FILE_LEVEL_HIGH, IDS_FILE_LEVEL_MEDIUM, IDS_FILE_LEVEL_LOW}};
  static const Twin kMail = {
      IDD_PAGE_MAIL,
      kMonitorMail,
      "KOVPANEL_MAIL",
      L"::/monitorsettingemail.htm",
      g_MailBindings,
      g_MailEngineBindings,
      kMailLayout,
      kMailLevelItem,
      IDC_MAIL_SLIDER,
      IDC_MAIL_TABS,
      IDC_MAIL_CUSTOM,
      IDC_MAIL_DEFAULT,
      IDC_MAIL_PORTS,
      {IDS_MAIL_LEVEL_CUSTOM, IDS_MAIL_LEVEL_HIGH, IDS_MAIL_LEVEL_MEDIUM, IDS_MAIL_LEVEL_LOW}};
  return mail ? kMail : kFile;
}

}  // namespace

LevelPage::LevelPage(bool mail)
    : MonitorPage(TwinOf(mail).page_template, TwinOf(mail).bit, TwinOf(mail).skin, TwinOf(mail).help,
                  TwinOf(mail).table, TwinOf(mail).engine_table),
      mail_(mail),
      slider_id_(TwinOf(mail).slider) {}

LevelPage::~LevelPage() {
  for (auto& sub : subs_) sub.reset();
}

// Lends slider_value_ to the base class as the slider's storage, so it must be set before values
// are collected and is read after they are shown.
int32_t* LevelPage::ControlValue(int control) { return control == slider_id_ ? &slider_value_ : nullptr; }

bool LevelPage::OnInit() {
  TranslatePanelDialog(Handle(), TemplateId());
  InitPage(true, true);
  ShowDescription(level_);
  PostLevel(level_);
  HWND tabs = Item(TwinOf(mail_).tabs);
  UINT names[2] = {IDS_TAB_FIRST, IDS_TAB_SECOND};
  for (int i = 0; i < 2; ++i) {
    std::wstring text = PanelText(names[i]);
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  subs_[0] = std::make_unique<ActionPage>(mail_ ? ActionPage::kMailSub : ActionPage::kFileSub);
  if (mail_) {
    subs_[1] = std::make_unique<MailSecondSubPage>();
  } else {
    subs_[1] = std::make_unique<FileSecondSubPage>();
  }
  // The sub pages become children of the tab control, so the tabs must exist first. Page 0 is then
  // shown to match the first tab.
  for (auto& sub : subs_) sub->Create(sub->TemplateId(), tabs, Module());
  ShowSubPage(0);
  StartSkin();
  return false;
}

void LevelPage::ShowSubPage(int index) {
  for (int i = 0; i < 2; ++i) {
    if (subs_[i] && subs_[i]->Handle()) ::ShowWindow(subs_[i]->Handle(), i == index ? SW_SHOW : SW_HIDE);
  }
}

int LevelPage::UpdateUIFromTemp() {
  // The base call comes first because it brings slider_value_ up to date, and the level is taken
  // from there.
  int result = CBaseDialog::UpdateUIFromTemp();
  ::SendMessageW(Item(slider_id_), TBM_SETRANGE, TRUE, MAKELPARAM(1, 3));
  level_ = last_applied_ = slider_value_;
  ShowSlider(level_);
  return result;
}

void LevelPage::ShowSlider(int level) {
  HWND slider = Item(slider_id_);
  // Level 0, custom, has no place on a slider that runs from 1 to 3, so the slider is hidden.
  // slider_shown_ keeps that state for OnSlider and UpdateTempFromUI, which cannot tell it from
  // the position.
  slider_shown_ = level > 0;
  if (slider_shown_) {
    ::SendMessageW(slider, TBM_SETPOS, TRUE, level);
    ::ShowWindow(slider, SW_SHOW);
  } else {
    ::SendMessageW(slider, TBM_SETPOS, TRUE, 0);
    ::ShowWindow(slider, SW_HIDE);
  }
  ::EnableWindow(Item(TwinOf(mail_).default_level), level != kLevelMedium);
}

void LevelPage::ShowDescription(int level) {
  // The level is the index into the descriptions: 0 gives the custom text, while a level such as 5
  // falls back to the high one.
  int index = level >= 0 && level <= 3 ? level : kLevelHigh;
  ::SetWindowTextW(Item(IDC_LEVEL_DESCRIPTION), PanelText(TwinOf(mail_).descriptions[index]).c_str());
}

void LevelPage::PostLevel(int level) {
  // Posted rather than sent, so the container handles it after the current handler is done. The
  // first parameter is 1 for mail and 0 for file.
  if (HWND container = Parent()) ::PostMessageW(container, kMsgLevelChanged, mail_ ? 1 : 0, level);
}

void LevelPage::OnSlider() {
  NotifySomethingChanged();
  if (slider_shown_) {
    level_ = static_cast<int>(::SendMessageW(Item(slider_id_), TBM_GETPOS, 0, 0));
    SetLevelPending(true);
  } else {
    level_ = kLevelCustom;
  }
  ::EnableWindow(Item(TwinOf(mail_).default_level), level_ != kLevelMedium);
  ShowDescription(level_);
}

void LevelPage::OnDefaultLevel() {
  NotifySomethingChanged();
  if (level_ == kLevelMedium) return;
  SetLevelPending(true);
  level_ = kLevelMedium;
  // Setting the position by message raises no scroll message, so OnSlider does not run and the
  // description has to be updated here.
  ShowSlider(kLevelMedium);
  ShowDescription(kLevelMedium);
}

void LevelPage::OnCustomLevel() {
  const Twin& twin = TwinOf(mail_);
  int start = level_;
  CUserSetDlg dialog(mail_ ? 2 : 1, EngineTable(), twin.layout);
  dialog.SetLevel(start);
  INT_PTR ended = dialog.DoModal(IDD_USER_SET, Handle(), Module());
  int level = dialog.Level();
  level_ = level;
  ShowDescription(level);
  ShowSlider(level);
  if (level != start) {
    // Written now; a level the slider chose and the dialog left as it was
    // stays pending, so applying still copies its preset.
    last_applied_ = level;
    SetLevelPending(false);
    PostLevel(level);
    WriteNumberItem(Handle(), kLevelNode, twin.level_item, level);
    // The number is also put into the table's stored and current values, so that both agree with
    // what was just written and the level does not look like an unsaved edit. Either pointer may
    // be null.
    for (SettingBinding* row = Table(); !IsTableEnd(*row); ++row) {
      if (row->kind != kBindLevelSlider) continue;
      if (row->stored) row->stored->number = level;
      if (row->current) row->current->number = level;
    }
    slider_value_ = level;
  }
  // Closing with OK at the custom level can change single switches while the level stays 0, so
  // that case is announced as well as a change of level.
  if ((ended == IDOK && level == kLevelCustom) || level != start) BroadcastSettingsChanged(twin.bit);
}

int LevelPage::UpdateTempFromUI() {
  SetChanged(false);
  int result = 1;
  // Both sub pages are collected even if the first fails; one failure is enough to make the result
  // 0.
  for (auto& sub : subs_) {
    if (!sub) continue;
    sub->SetChanged(false);  // what an earlier apply wrote is no change any more
    if (!sub->UpdateTempFromUI()) result = 0;
    if (sub->IsChanged()) SetChanged(true);
  }
  int level = slider_shown_ ? static_cast<int>(::SendMessageW(Item(slider_id_), TBM_GETPOS, 0, 0)) : 0;
  level_ = level;
  // With last_applied_ at 2 and the slider moved to 3, the preset of 3 is copied once; the next
  // apply finds 3 equal to 3 and leaves the switches alone. Moving to 3 and back to 2 before
  // applying copies nothing. Custom is left out because its switches are the user's own choice.
  if (IsLevelPending() && level != kLevelCustom && level != last_applied_) {
    last_applied_ = level;
    LoadLevelPreset(level, EngineTable());
  }
  PostLevel(level);
  slider_value_ = level;
  if (!CBaseDialog::UpdateTempFromUI()) result = 0;
  return result;
}

void LevelPage::ApplyNotWritten() {
  for (auto& sub : subs_) {
    if (sub) sub->ApplyNotWritten();
  }
}

int LevelPage::ReloadFromConfig() {
  int32_t level = kLevelMedium;
  uint32_t attribute = 0;
  if (!ReadNumberItem(Handle(), kLevelNode, TwinOf(mail_).level_item, &level, &attribute)) return 0;
  // When the stored level is the one last applied, nothing is touched, so a slider move that is
  // still pending survives the reload.
  if (level == last_applied_) return 1;
  level_ = last_applied_ = level;
  if (level != kLevelCustom) LoadLevelPreset(level, EngineTable());
  ShowDescription(level);
  PostLevel(level);
  SetLevelPending(false);
  ShowSlider(level);
  return 1;
}

bool LevelPage::OnButtonClicked(int id, HWND) {
  const Twin& twin = TwinOf(mail_);
  if (id == twin.default_level) {
    OnDefaultLevel();
  } else if (id == twin.custom) {
    OnCustomLevel();
  } else if (id == twin.extra) {
    // While an editor is open, a further click is swallowed instead of opening a second one.
    if (!editor_busy_) {
      editor_busy_ = true;
      RunOutsideEditor(mail_ ? OutsideEditor::kMailPorts : OutsideEditor::kFileWhiteLists, Handle());
      editor_busy_ = false;
    }
  } else {
    return false;
  }
  return true;
}

bool LevelPage::OnNotify(int id, NMHDR* header, LRESULT* result) {
  if (id == TwinOf(mail_).tabs && header->code == static_cast<UINT>(TCN_SELCHANGE)) {
    // The notice arrives after the tab has changed, so the current selection is already the new
    // tab.
    ShowSubPage(static_cast<int>(::SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
    *result = 0;
    return true;
  }
  return false;
}

bool LevelPage::OnMessage(UINT message, WPARAM, LPARAM l, LRESULT* result) {
  // A vertical slider reports its moves to its parent as WM_VSCROLL with its own handle in the
  // last parameter; other scroll sources are left unhandled.
  if (message == WM_VSCROLL && reinterpret_cast<HWND>(l) == Item(slider_id_)) {
    OnSlider();
    *result = 0;
    return true;
  }
  return false;
}

}  // namespace kov::panel
