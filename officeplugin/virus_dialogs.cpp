/*
 * Asks the user how to react to a virus, a failed removal or a failed backup, and returns the
 * pressed button as a reaction code. Each Show function builds a temporary dialog object and calls
 * Run, which blocks until End is called. On opening, OnInit translates the dialog, sets the
 * caption and then calls the virtual Fill, where a class writes its own texts. After that
 * OnButtonClicked maps control ids to codes, and Escape goes through OnCancel. The backup dialog
 * can also launch the quarantine setup program while it stays open.
 */
#include "virus_dialogs.h"

#include <shellapi.h>

#include <string>

#include "kov/ui/dialog.h"
#include "vndocguard_resource.h"

namespace kov {
namespace {

constexpr wchar_t kCaptionDefault[] = L"Find Virus";

// The base of the three dialogs: translation on opening and the buttons'
// answers; Escape answers `escape_answer`, or nothing when it is 0.
class QuestionDialog : public ui::Dialog {
 public:
  QuestionDialog(const DialogServices& services, const VNScanEvent& event, INT_PTR escape_answer)
      : services_(services), event_(event), escape_answer_(escape_answer) {}

  // The answer, or ignore when the dialog cannot be shown.
  INT_PTR Run(UINT template_id) {
    // A result of -1 means that no dialog came up. It is turned into ignore, so callers get a
    // valid reaction code and not an error value.
    INT_PTR answer = DoModal(template_id, nullptr, services_.module);
    return answer == -1 ? kReactIgnore : answer;
  }

 protected:
  bool OnInit() override {
    // Without a language service the dialog keeps the texts and caption of its template. The
    // default caption is used only when the service exists but returns no text.
    if (ILanguageService* language = services_.language) {
      language->TranslateDialog(Handle());
      wchar_t caption[256] = {};
      if (language->GetTextW(language->SelectedBlock(), IDS_FIND_VIRUS, caption, 256) <= 0)
        lstrcpynW(caption, kCaptionDefault, 256);
      SetText(caption);
    }
    // Runs after the translation, so the object and virus names are written last.
    Fill();
    return true;
  }
  void OnCancel() override {
    // With an escape answer of 0 nothing ends the dialog, so the user has to choose a button.
    if (escape_answer_) End(escape_answer_);
  }
  void OnOk() override {}  // Enter picks no answer of its own

  virtual void Fill() { SetItemTextA(IDC_OBJECT, Object()); }

  // The ANSI call interprets the text in the system code page, unlike the caption, which is set as
  // wide text.
  void SetItemTextA(int id, const std::string& text) { ::SetDlgItemTextA(Handle(), id, text.c_str()); }
  // A std::string must not be built from a null pointer, so a missing object becomes an empty
  // text.
  std::string Object() const { return event_.object ? event_.object : ""; }

  // References, not copies: the services and the event must stay valid until Run returns.
  const DialogServices& services_;
  const VNScanEvent& event_;

 private:
  INT_PTR escape_answer_;
};

class VirusFoundDialog : public QuestionDialog {
 public:
  VirusFoundDialog(const DialogServices& services, const VNScanEvent& event)
      : QuestionDialog(services, event, kReactIgnore) {}

 protected:
  void Fill() override {
    QuestionDialog::Fill();
    // The buffer is zeroed and one byte larger than the 128 passed on, so a name filling all 128
    // bytes still ends in a zero. Without a service or a result it stays empty, and the field is
    // cleared.
    char name[129] = {};
    if (services_.virus_info && event_.result)
      services_.virus_info->GetVirusName(event_.result->virus_id, name, 128, services_.language);
    SetItemTextA(IDC_VIRUS_NAME, name);
  }
  bool OnButtonClicked(int id, HWND) override {
    if (id == IDC_REMOVE_VIRUS) End(kReactClean);
    if (id == IDC_DELETE_FILE) End(kReactDelete);
    if (id == IDC_IGNORE) End(kReactIgnore);
    // True reports the click as handled; other controls return false and leave the dialog open.
    return id == IDC_REMOVE_VIRUS || id == IDC_DELETE_FILE || id == IDC_IGNORE;
  }
};

class RemovalFailedDialog : public QuestionDialog {
 public:
  RemovalFailedDialog(const DialogServices& services, const VNScanEvent& event)
      : QuestionDialog(services, event, 0) {}

 protected:
  void Fill() override {
    std::string container = event_.container ? event_.container : "";
    // Replaces the base text instead of adding to it: container "C:\mail" and object "a.doc" show
    // as "C:\mail\a.doc", while an empty container shows the object alone.
    SetItemTextA(IDC_OBJECT, container.empty() ? Object() : container + "\\" + Object());
  }
  bool OnButtonClicked(int id, HWND) override {
    if (id == IDC_DELETE_FILE) End(kReactDelete);
    if (id == IDC_IGNORE) End(kReactIgnore);
    return id == IDC_DELETE_FILE || id == IDC_IGNORE;
  }
};

class BackupFailedDialog : public QuestionDialog {
 public:
  BackupFailedDialog(const DialogServices& services, const VNScanEvent& event)
      : QuestionDialog(services, event, 0) {}

 protected:
  bool OnButtonClicked(int id, HWND) override {
    switch (id) {
      case IDC_SETUP_QUARANTINE:
        // End is not called here, so the user can set up the quarantine and then press retry in
        // the same dialog.
        StartQuarantineSetup(services_.module_folder);
        return true;
      case IDC_RETRY:
        End(kReactRetry);
        return true;
      case IDC_KILL:
        End(kReactClean);
        return true;
      case IDC_DELETE_FILE:
        End(kReactDelete);
        return true;
      case IDC_IGNORE:
        End(kReactIgnore);
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

INT_PTR ShowVirusFoundDialog(const DialogServices& services, const VNScanEvent& event) {
  return VirusFoundDialog(services, event).Run(IDD_VIRUS_FOUND);
}

INT_PTR ShowRemovalFailedDialog(const DialogServices& services, const VNScanEvent& event) {
  return RemovalFailedDialog(services, event).Run(IDD_REMOVAL_FAILED);
}

INT_PTR ShowBackupFailedDialog(const DialogServices& services, const VNScanEvent& event) {
  return BackupFailedDialog(services, event).Run(IDD_BACKUP_FAILED);
}

void StartQuarantineSetup(const std::string& module_folder) {
  if (module_folder.empty()) return;
  std::string program = module_folder + "\\KOVSTORE.EXE";
  // ShellExecute takes program and arguments separately, so the path needs no quotes here. Its
  // result is a status number and not a real handle: values above 32 mean success.
  auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteA(nullptr, "open", program.c_str(), "/SETUP", nullptr, SW_SHOWNORMAL));
  if (started > 32) return;
  // WinExec, the fallback, parses a single command line, so a path containing spaces has to be
  // quoted.
  std::string command = "\"" + program + "\" /SETUP";
  WinExec(command.c_str(), SW_SHOWNORMAL);
}

}  // namespace kov
