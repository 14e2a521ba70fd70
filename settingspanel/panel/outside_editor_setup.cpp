/*
 * Builds the editors that page buttons open and registers them in the table RunOutsideEditor
 * reads, so InstallOutsideEditors has to run before a button can open one. Each list editor
 * describes the fields of a record, binds the description to a .bwl file and shows two lists in
 * one window. The two mail lists also check new records against each other. The port editor works
 * on the rule store and hub connection of the current run.
 */
#include "outside_editor_setup.h"

#include <windows.h>

#include <string>

#include "kov/paths.h"
#include "kov/wide_text.h"
#include "listpane/listpane.h"
#include "mail_port_dialog.h"
#include "outside_editors.h"
#include "panel_dialog_ids.h"
#include "panel_run.h"

namespace kov::panel {
namespace {

constexpr UINT kFileListsTitle = 3112;
constexpr UINT kMailListsTitle = 3113;
constexpr UINT kEmailField = 3137;
constexpr UINT kSubjectField = 3138;

// The list files live in the product's data folder.
std::string ListFile(const char* name) {
  char path[MAX_PATH] = {};
  // If the product path cannot be resolved, the bare file name is returned, which is then a
  // relative path.
  if (!ResolveProductFile(sizeof(path), path, name, "Kov")) return name;
  return path;
}

std::string AnsiText(UINT id) { return FromWide(PanelText(id)); }

// Refuses a mail list record whose two fields are both empty, and one that
// the other list already holds.
class DuplicateCheck : public valid_check {
 public:
  // Takes the address of the other list's iterator pointer, because that pointer is still null
  // when the check is built; it is read only when a record is checked.
  DuplicateCheck(record_iterator** other, UINT message) : other_(other), message_(message) {}

  bool check(HWND owner, const listpane_record& record, const listpane_desc&) override {
    // Fields 0 and 1 follow the order in which AddMailFields appends them. A record with only a
    // subject passes this test; one with neither field is refused without a message.
    const char* email = record.get_field(0);
    const char* subject = record.get_field(1);
    if ((!email || !*email) && (!subject || !*subject)) return false;
    if (!other_ || !*other_) return true;
    record_iterator* other = *other_;
    // The iterator is reused by later checks, so it is rewound first; a walk that ended at a match
    // would otherwise resume behind it and miss earlier records.
    other->reset();
    while (const listpane_record* held = other->next()) {
      if (*held == record) {
        ::MessageBoxA(owner, AnsiText(message_).c_str(), AnsiText(kMailListsTitle).c_str(),
                      MB_OK | MB_TOPMOST | MB_ICONWARNING);
        return false;
      }
    }
    return true;
  }

 private:
  record_iterator** other_;
  UINT message_;
};

void RunFileWhiteLists(HWND owner) {
  listpane_desc files("文件监控文件白名单", LIST_WHITE, 5204, 5215, 0xFFFF, 0xFFFF);
  file_field_desc file_name;
  file_name.set_title_id(5226);
  file_name.integrant(true);
  files.append_field_desc(file_name);

  listpane_desc folders("文件监控目录白名单", LIST_WHITE, 5206, 5217, 0xFFFF, 0xFFFF);
  dir_field_desc folder;
  folder.set_title_id(5225);
  folder.integrant(true);
  text_field_desc note;
  note.set_title_id(5227);
  boolean_field_desc sub_folders;
  sub_folders.set_title_id(5228);
  sub_folders.default_value(false);
  folders.append_field_desc(folder);
  folders.append_field_desc(note);
  folders.append_field_desc(sub_folders);

  listpane_window window;
  window.add_window(ListFile("mfilew.bwl").c_str(), files, nullptr, nullptr, 127, nullptr);
  window.add_window(ListFile("mdirw.bwl").c_str(), folders, nullptr, nullptr, 127, nullptr);
  window.show_windows(AnsiText(kFileListsTitle).c_str(), owner);
}

void AddMailFields(listpane_desc& desc) {
  text_field_desc email;
  email.set_title_id(kEmailField);
  email.sense_case(false);
  text_field_desc subject;
  subject.set_title_id(kSubjectField);
  subject.sense_case(false);
  desc.append_field_desc(email);
  desc.append_field_desc(subject);
}

void RunMailSpamLists(HWND owner) {
  listpane_desc black("垃圾邮件监控黑名单", LIST_BLACK, 5207, 5218, 0xFFFF, 0xFFFF);
  listpane_desc white("垃圾邮件监控白名单", LIST_WHITE, 5208, 5219, 0xFFFF, 0xFFFF);
  AddMailFields(black);
  AddMailFields(white);
  // Declared before the window so that the pointers and checks outlive it. The checks are crossed:
  // a record for the white list is compared with black_records, and a match shows
  // IDS_IN_BLACK_LIST.
  record_iterator* black_records = nullptr;
  record_iterator* white_records = nullptr;
  DuplicateCheck black_check(&white_records, IDS_IN_WHITE_LIST);
  DuplicateCheck white_check(&black_records, IDS_IN_BLACK_LIST);
  listpane_window window;
  window.add_window(ListFile("gmailb.bwl").c_str(), black, &black_records, &black_check, 127, nullptr);
  window.add_window(ListFile("gmailw.bwl").c_str(), white, &white_records, &white_check, 127, nullptr);
  window.show_windows(AnsiText(kMailListsTitle).c_str(), owner);
}

void RunMailPorts(HWND owner) {
  CPortSetDlg dialog(Run().rules, &Run().hub);
  dialog.SetLanguage(&Run().language);
  dialog.Run(owner);
}

}  // namespace

void InstallOutsideEditors() {
  SetOutsideEditor(OutsideEditor::kFileWhiteLists, RunFileWhiteLists);
  SetOutsideEditor(OutsideEditor::kMailSpamLists, RunMailSpamLists);
  SetOutsideEditor(OutsideEditor::kMailPorts, RunMailPorts);
}

}  // namespace kov::panel
