/*
 * Runs the second tab pages of the file and mail monitors. Most of their settings go through the
 * shared binding tables, but the file page's scan choices are packed as bits into one number,
 * which it reads in OnInit and writes in UpdateTempFromUI. word_ holds the number last read or
 * written, so an apply can tell whether the boxes changed it. Clicks only announce a change and
 * adjust which boxes are enabled.
 */
#include "second_sub_pages.h"

#include "catalogue.h"
#include "config_access.h"
#include "outside_editors.h"
#include "panel_dialog_ids.h"
#include "panel_run.h"
#include "tab_placement.h"

namespace kov::panel {
namespace {

constexpr uint32_t kIncrementalItem = 116;

bool Checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }

}  // namespace

FileSecondSubPage::FileSecondSubPage()
    : MonitorPage(IDD_FILE_SUB2, 0, "KOVPANEL_FILE_SUB2", L"", g_FileBindings, nullptr, false) {}

bool FileSecondSubPage::OnInit() {
  TranslatePanelDialog(Handle(), TemplateId());
  PlaceInTab(Handle());
  int32_t value = static_cast<int32_t>(kIncrementalDefault);
  uint32_t attribute = 0;
  if (!ReadNumberItem(Handle(), kCurrentNode, kIncrementalItem, &value, &attribute,
                      static_cast<int32_t>(kIncrementalDefault))) {
    // A failed read may have touched value, so the default is set again.
    value = static_cast<int32_t>(kIncrementalDefault);
  }
  word_ = static_cast<uint32_t>(value);
  ::CheckDlgButton(Handle(), IDC_INCREMENTAL, (word_ & kIncrementalScan) ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(Handle(), IDC_ON_CREATE, (word_ & kScanOnCreate) ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(Handle(), IDC_ON_MODIFY, (word_ & kScanOnModify) ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(Handle(), IDC_FORCE_KILL, (word_ & kUseForceKill) ? BST_CHECKED : BST_UNCHECKED);
  // CheckDlgButton sends no click notification, so the dependent boxes have to be enabled or
  // disabled by hand here.
  EnableScanChoices();
  InitPage(false, true);
  StartSkin();
  return false;
}

void FileSecondSubPage::EnableScanChoices() {
  bool incremental = Checked(Handle(), IDC_INCREMENTAL);
  ::EnableWindow(Item(IDC_ON_CREATE), incremental);
  ::EnableWindow(Item(IDC_ON_MODIFY), incremental);
}

bool FileSecondSubPage::OnButtonClicked(int id, HWND) {
  switch (id) {
    case IDC_INCREMENTAL:
      NotifySomethingChanged();
      EnableScanChoices();
      return true;
    case IDC_ON_CREATE:
    case IDC_ON_MODIFY:
    case IDC_FORCE_KILL:
    case IDC_CHECK_1072:
      NotifySomethingChanged();
      return true;
    default:
      return false;
  }
}

int FileSecondSubPage::UpdateTempFromUI() {
  SetChanged(false);
  int result = CBaseDialog::UpdateTempFromUI();
  // The word is built afresh from the boxes. With incremental scanning off, a ticked but disabled
  // IDC_ON_CREATE is ignored: if force kill is ticked too, the word is just kUseForceKill, and the
  // create choice is unticked when the page is next opened.
  uint32_t word = 0;
  if (Checked(Handle(), IDC_INCREMENTAL)) {
    // The scan choices only count while incremental scanning is on.
    word = kIncrementalScan;
    if (Checked(Handle(), IDC_ON_CREATE)) word |= kScanOnCreate;
    if (Checked(Handle(), IDC_ON_MODIFY)) word |= kScanOnModify;
  }
  if (Checked(Handle(), IDC_FORCE_KILL)) word |= kUseForceKill;
  // While word_written_ is false the word is written even if no box changed it. SetChanged(true)
  // comes after the base call, so that a change to this word alone still marks the page as
  // changed.
  if (word != word_ || !word_written_) {
    word_ = word;
    word_written_ = true;
    WriteNumberItem(Handle(), kCurrentNode, kIncrementalItem, static_cast<int32_t>(word));
    SetChanged(true);
  }
  return result;
}

MailSecondSubPage::MailSecondSubPage()
    : MonitorPage(IDD_MAIL_SUB2, 0, "KOVPANEL_MAIL_SUB1", L"", g_MailBindings, nullptr, false) {}

bool MailSecondSubPage::OnInit() {
  TranslatePanelDialog(Handle(), TemplateId());
  PlaceInTab(Handle());
  InitPage(false, true);
  StartSkin();
  return false;
}

bool MailSecondSubPage::OnButtonClicked(int id, HWND) {
  if (id == IDC_CHECK_1045) {
    NotifySomethingChanged();
    return true;
  }
  if (id == IDC_SPAM_LISTS) {
    // Hidden in the template; kept for a list editor that is wired in.
    if (!busy_) {
      busy_ = true;
      RunOutsideEditor(OutsideEditor::kMailSpamLists, Handle());
      busy_ = false;
    }
    return true;
  }
  return false;
}

}  // namespace kov::panel
