#include "scan_dialogs.h"

#include <shellapi.h>

#include "kov/appmgr.h"
#include "kov/ui/dialog_translation.h"
#include "module_state.h"
#include "resource.h"

namespace kov::notesift {
namespace {

// Translates the dialog from its own block (the selected block + template id:
// the Notes texts' own ids, such as text 2, would otherwise land on the
// controls of the same ids) and sets the title from the language object's
// text `template_id` (the template's caption stays when it has none).
void Translate(HWND dialog, unsigned template_id) {
  ILanguageService* language = State().language;
  if (!language) return;
  const unsigned title_id = template_id;
  ui::TranslateDialogBlock(dialog, language->SelectedBlock() + template_id, language);
  char title[260] = "";
  if (language->GetString(title_id, title, sizeof(title)) > 0 && title[0]) SetWindowTextA(dialog, title);
}

}  // namespace

INT_PTR VirusDialog::Run() { return DoModal(IDD_VIRUS_FOUND, nullptr, State().instance); }

bool VirusDialog::OnInit() {
  Translate(Handle(), IDD_VIRUS_FOUND);
  SetDlgItemTextA(Handle(), IDC_VIRUS_NAME, virus_.c_str());
  SetDlgItemTextA(Handle(), IDC_MAIL_SUBJECT, subject_.c_str());
  SetDlgItemTextA(Handle(), IDC_ATTACHMENT_NAME, file_.c_str());
  if (ignore_only_) {
    EnableWindow(Item(IDC_ACTION_CLEAN), FALSE);
    EnableWindow(Item(IDC_ACTION_DELETE), FALSE);
    answer_ = kReactIgnore;
    CheckRadioButton(Handle(), IDC_ACTION_CLEAN, IDC_ACTION_IGNORE, IDC_ACTION_IGNORE);
  } else {
    answer_ = kReactClean;
    CheckRadioButton(Handle(), IDC_ACTION_CLEAN, IDC_ACTION_IGNORE, IDC_ACTION_CLEAN);
  }
  // The read-only fields would take the focus and show their text selected.
  SetFocus(Item(IDC_VIRUS_OK));
  return false;
}

bool VirusDialog::OnButtonClicked(int id, HWND) {
  switch (id) {
    case IDC_ACTION_CLEAN:
      answer_ = kReactClean;
      return true;
    case IDC_ACTION_DELETE:
      answer_ = kReactDelete;
      return true;
    case IDC_ACTION_IGNORE:
      answer_ = kReactIgnore;
      return true;
    case IDC_REMEMBER_VIRUS:
      remember_ = IsDlgButtonChecked(Handle(), IDC_REMEMBER_VIRUS) == BST_CHECKED;
      return true;
    case IDC_VIRUS_OK:
      remember_ = IsDlgButtonChecked(Handle(), IDC_REMEMBER_VIRUS) == BST_CHECKED;
      End(IDOK);
      return true;
    default:
      return false;
  }
}

INT_PTR BackupDialog::Run() { return DoModal(IDD_BACKUP_FAILED, nullptr, State().instance); }

bool BackupDialog::OnInit() {
  Translate(Handle(), IDD_BACKUP_FAILED);
  SetDlgItemTextA(Handle(), IDC_BACKUP_PATH, path_.c_str());
  answer_ = kReactIgnore;
  remember_ = false;
  // Not on the read-only path; Enter then answers as Esc does (ignore).
  SetFocus(Item(IDCANCEL));
  return false;
}

bool BackupDialog::OnButtonClicked(int id, HWND) {
  int answer = 0;
  switch (id) {
    case IDC_QUARANTINE_SETUP: {
      std::string program = State().install_folder + "\\KOVSTORE.EXE";
      if (reinterpret_cast<INT_PTR>(
              ShellExecuteA(nullptr, "open", program.c_str(), "/SETUP", nullptr, SW_SHOWNORMAL)) <= 32)
        WinExec(("\"" + program + "\" /SETUP").c_str(), SW_SHOWNORMAL);
      return true;
    }
    case IDC_REMEMBER_BACKUP:
      remember_ = IsDlgButtonChecked(Handle(), IDC_REMEMBER_BACKUP) == BST_CHECKED;
      return true;
    case IDC_BACKUP_RETRY:
      answer = kReactRetry;
      break;
    case IDC_BACKUP_CLEAN:
      answer = kReactClean;
      break;
    case IDC_BACKUP_DELETE:
      answer = kReactDelete;
      break;
    case IDC_BACKUP_IGNORE:
      answer = kReactIgnore;
      break;
    default:
      return false;
  }
  answer_ = answer;
  remember_ = answer != kReactRetry && IsDlgButtonChecked(Handle(), IDC_REMEMBER_BACKUP) == BST_CHECKED;
  End(IDOK);
  return true;
}

void BackupDialog::OnCancel() {
  answer_ = kReactIgnore;
  End(IDCANCEL);
}

}  // namespace kov::notesift
