/*
 * Shows the quarantine store's entries in a list view and passes the user's restore and delete
 * requests back to the store. OnInit builds the columns once and calls Fill, which reads the store
 * into entries_ and rebuilds the rows from it. Each row carries its index into entries_, and
 * Selected uses that to get from the selected row to an entry. Restoring or deleting ends in
 * another Fill, so entry pointers must not be used after it.
 */
#include "quarantine_dialog.h"

#include <ctime>

#include "kov/ui/controls.h"
#include "kov/ui/dialog_translation.h"
#include "kov/ui/message_box.h"
#include "kov/ui/strings.h"
#include "kov/wide_text.h"

namespace kovstore {
namespace {

// Gives local time as 19 characters, such as "2024-03-05 14:07:09", or an empty text when
// localtime cannot convert the value.
std::wstring DateText(int64_t seconds) {
  time_t when = static_cast<time_t>(seconds);
  const struct tm* local = localtime(&when);
  if (!local) return std::wstring();
  wchar_t text[32] = {};
  wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", local);
  return text;
}

}  // namespace

std::wstring QuarantineDialog::Text(UINT id, const std::wstring& value) const {
  std::wstring text = kov::ui::LoadText(id, language_, kKovStoreLanguageBlock, Module());
  // Only the first occurrence of each mark is replaced: "%d files" with the value "3" becomes "3
  // files". With the default empty value a mark is simply removed.
  for (const wchar_t* mark : {L"%s", L"%d"}) {
    size_t at = text.find(mark);
    if (at != std::wstring::npos) text.replace(at, 2, value);
  }
  return text;
}

bool QuarantineDialog::OnInit() {
  kov::ui::TranslateDialogBlock(Handle(), kKovStoreLanguageBlock + IDD_QUARANTINE, language_);
  kov::ui::ListView list(Item(IDC_ENTRIES));
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  list.AddColumn(0, Text(IDS_COLUMN_PATH), 260);
  list.AddColumn(1, Text(IDS_COLUMN_VIRUS), 150);
  list.AddColumn(2, Text(IDS_COLUMN_DATE), 130);
  list.AddColumn(3, Text(IDS_COLUMN_SIZE), 80, LVCFMT_RIGHT);
  kov::ui::Window(Item(IDC_FOLDER)).SetText(Text(IDS_FOLDER, kov::ToWide(store_.Folder())));
  Fill();
  return true;
}

void QuarantineDialog::Fill() {
  entries_ = store_.List();
  kov::ui::ListView list(Item(IDC_ENTRIES));
  list.Clear();
  for (size_t i = 0; i < entries_.size(); ++i) {
    const kov::QuarantineEntry& entry = entries_[i];
    // The index stored as item data must match entries_, so both are rebuilt together.
    int row = list.AddItem(static_cast<int>(i), entry.original_path, static_cast<LPARAM>(i));
    list.SetItemText(row, 1, kov::ToWide(entry.virus, CP_UTF8));
    list.SetItemText(row, 2, DateText(entry.time));
    list.SetItemText(row, 3, std::to_wstring(entry.size));
  }
  kov::ui::Window(Item(IDC_COUNT)).SetText(Text(IDS_COUNT, std::to_wstring(entries_.size())));
}

const kov::QuarantineEntry* QuarantineDialog::Selected() {
  kov::ui::ListView list(Item(IDC_ENTRIES));
  int row = list.Selection();
  // No selection becomes entries_.size(), so the one range check below covers both a missing row
  // and an index out of range.
  size_t index = row < 0 ? entries_.size() : static_cast<size_t>(list.Data(row));
  if (index >= entries_.size()) {
    kov::ui::ShowMessageBox(Handle(), Text(IDS_SELECT_FIRST), MB_OK | MB_ICONINFORMATION);
    return nullptr;
  }
  return &entries_[index];
}

void QuarantineDialog::RestoreSelected() {
  const kov::QuarantineEntry* entry = Selected();
  if (!entry) return;
  const std::wstring& path = entry->original_path;
  bool overwrite = false;
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (kov::ui::ShowMessageBox(Handle(), Text(IDS_ASK_OVERWRITE, path), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    overwrite = true;
  }
  // Overwrite is true only after the user agreed, so a file that appears after the check above
  // makes Restore fail instead of being replaced.
  if (!store_.Restore(entry->id, std::wstring(), overwrite)) {
    kov::ui::ShowMessageBox(Handle(), Text(IDS_RESTORE_FAILED, path), MB_OK | MB_ICONERROR);
  }
  // Refills after a failure too, so the list shows what the store really holds; entry and path are
  // invalid from here on.
  Fill();
}

void QuarantineDialog::DeleteSelected() {
  const kov::QuarantineEntry* entry = Selected();
  if (!entry) return;
  const std::wstring path = entry->original_path;
  if (kov::ui::ShowMessageBox(Handle(), Text(IDS_ASK_DELETE, path), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  if (!store_.Remove(entry->id)) {
    kov::ui::ShowMessageBox(Handle(), Text(IDS_DELETE_FAILED, path), MB_OK | MB_ICONERROR);
  }
  Fill();
}

// Returning false leaves other buttons, such as Cancel, to the base dialog.
bool QuarantineDialog::OnButtonClicked(int id, HWND) {
  switch (id) {
    case IDC_RESTORE:
      RestoreSelected();
      return true;
    case IDC_DELETE:
      DeleteSelected();
      return true;
    default:
      return false;
  }
}

}  // namespace kovstore
