// The editor window: one tab per list, the records of the chosen list in a
// list view, Add, Edit and Delete through a record dialog whose inputs follow
// the list's fields, and OK writing every list back to its file.
#include <memory>
#include <string>
#include <vector>

#include "kov/ui/controls.h"
#include "kov/ui/dialog.h"
#include "kov/ui/dialog_translation.h"
#include "kov/ui/language_part.h"
#include "kov/ui/strings.h"
#include "kov/wide_text.h"
#include "list_file.h"
#include "listpane/listpane.h"
#include "listpane_resource.h"

namespace {

using listpane::Record;

// The editor's texts in the suite's language service: its strings in this
// block, each dialog's control texts and caption in this block + template id.
constexpr unsigned kListPaneLanguageBlock = 3200000;

// The language service while the editor runs (null: the string table's texts).
kov::ILanguageService* g_language = nullptr;

std::wstring StringOf(UINT id) { return kov::ui::LoadText(id, g_language, kListPaneLanguageBlock); }

// Each template has its own number in the block: IDD_RECORD (101) is looked up at 3200101.
void Translate(HWND dialog, UINT template_id) {
  kov::ui::TranslateDialogBlock(dialog, kListPaneLanguageBlock + template_id, g_language);
}

listpane_record ToRecord(const Record& fields) {
  listpane_record record;
  for (std::size_t i = 0; i < fields.size(); ++i) record.set_field(static_cast<int>(i), fields[i].c_str());
  return record;
}

// Declared ahead because ListIterator points to an EditedList, which in turn contains a
// ListIterator; next() and count() are defined once both types are complete.
struct EditedList;

// Walks the live records of a list, not a copy, so the caller sees what the editor has changed so
// far.
class ListIterator : public record_iterator {
 public:
  explicit ListIterator(const EditedList* list) : list_(list) {}
  void reset() override { position_ = 0; }
  const listpane_record* next() override;
  int count() const override;

 private:
  const EditedList* list_;
  std::size_t position_ = 0;
  // Holds the record that next() last returned.
  listpane_record current_;
};

// One list being edited. Its iterator keeps the address of this object, so the object must not be
// copied or moved; the window holds it through a unique_ptr.
struct EditedList {
  EditedList(std::string file, const listpane_desc& description, valid_check* validation)
      : path(std::move(file)), desc(description), check(validation), iterator(this) {}
  std::string path;
  listpane_desc desc;
  // The caller's object, not deleted here; null when there is no extra check.
  valid_check* check;
  std::vector<Record> records;
  ListIterator iterator;
};

// Returns null past the last record. The result points to current_, so the next call overwrites
// it.
const listpane_record* ListIterator::next() {
  if (position_ >= list_->records.size()) return nullptr;
  current_ = ToRecord(list_->records[position_++]);
  return &current_;
}
int ListIterator::count() const { return static_cast<int>(list_->records.size()); }

// A boolean field shows as yes only for "1"; other values show as no.
std::wstring ShownValue(const basic_field_desc* field, const std::string& value) {
  if (field->kind() == FIELD_BOOLEAN) return StringOf(value == "1" ? IDS_YES : IDS_NO);
  return kov::ToWide(value);
}

// Asks for one record: a label and an input per field.
class RecordDialog : public kov::ui::Dialog {
 public:
  // Works on a copy of the record, or on the fields' initial values for a new one, so a cancelled
  // dialog leaves the list as it was.
  RecordDialog(EditedList* list, int editing, std::wstring caption)
      : list_(list), editing_(editing), caption_(std::move(caption)) {
    const listpane_desc& desc = list_->desc;
    if (editing_ >= 0) {
      values_ = list_->records[static_cast<std::size_t>(editing_)];
    } else {
      for (int i = 0; i < desc.field_count(); ++i) values_.push_back(desc.field(i)->initial_value());
    }
  }
  const Record& Values() const { return values_; }

 protected:
  bool OnInit() override {
    Translate(hwnd_, IDD_RECORD);
    SetText(StringOf(editing_ >= 0 ? IDS_EDIT_TITLE : IDS_ADD_TITLE));
    // Controls created by hand do not take over the dialog's font, so it is sent to each of them
    // below.
    HFONT font = reinterpret_cast<HFONT>(Send(WM_GETFONT));
    // Four horizontal and eight vertical dialog units make one base unit, so mapping this
    // rectangle yields the pixel size that x() and y() scale by. If 4 units map to 6 pixels, x(70)
    // is 70 * 6 / 4 = 105.
    RECT unit = {0, 0, 4, 8};
    ::MapDialogRect(hwnd_, &unit);
    auto x = [&](int dialog_units) { return dialog_units * unit.right / 4; };
    auto y = [&](int dialog_units) { return dialog_units * unit.bottom / 8; };
    const listpane_desc& desc = list_->desc;
    for (int i = 0; i < desc.field_count(); ++i) {
      const basic_field_desc* field = desc.field(i);
      // Rows are 22 units apart, so the third field (i = 2) starts at 8 + 44 = 52.
      int top = 8 + i * 22;
      std::wstring title = StringOf(static_cast<UINT>(field->title_id()));
      if (field->is_integrant()) title += L" *";
      HWND input;
      if (field->kind() == FIELD_BOOLEAN) {
        // A check box carries the title itself, so a boolean field gets no label.
        input = ::CreateWindowExW(0, L"BUTTON", title.c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, x(8), y(top), x(224),
                                  y(12), hwnd_, Id(IDC_FIELD_VALUE + i), nullptr, nullptr);
        kov::ui::CheckBox(input).SetChecked(values_[static_cast<std::size_t>(i)] == "1");
      } else {
        HWND label = ::CreateWindowExW(0, L"STATIC", title.c_str(), WS_CHILD | WS_VISIBLE, x(8), y(top),
                                       x(60), y(10), hwnd_, Id(IDC_FIELD_LABEL + i), nullptr, nullptr);
        ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The label ends at 8 + 60 = 68 units and the input begins at 70. Its id is the base id
        // plus the field index, which is how OnOk finds it again.
        input = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT",
                                  kov::ToWide(values_[static_cast<std::size_t>(i)]).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, x(70), y(top - 2),
                                  x(162), y(13), hwnd_, Id(IDC_FIELD_VALUE + i), nullptr, nullptr);
      }
      ::SendMessageW(input, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return true;
  }

  // Checks in a fixed order: each field alone, then duplicates in the list, then the caller's
  // check. The first refusal returns without End, so the dialog stays open with the user's input.
  void OnOk() override {
    const listpane_desc& desc = list_->desc;
    Record values;
    for (int i = 0; i < desc.field_count(); ++i) {
      const basic_field_desc* field = desc.field(i);
      HWND input = Item(IDC_FIELD_VALUE + i);
      std::string value = field->kind() == FIELD_BOOLEAN ? (kov::ui::CheckBox(input).IsChecked() ? "1" : "0")
                                                         : kov::FromWide(kov::ui::Window(input).Text());
      if (!field->accepts(value.c_str())) {
        std::wstring title = StringOf(static_cast<UINT>(field->title_id()));
        Refuse(StringOf(IDS_BAD_VALUE) + title);
        ::SetFocus(input);
        return;
      }
      values.push_back(value);
    }
    listpane_record record = ToRecord(values);
    for (std::size_t other = 0; other < list_->records.size(); ++other) {
      // The record being edited is skipped, or saving it unchanged would count as a duplicate of
      // itself. For a new record editing_ is -1, which matches no index.
      if (static_cast<int>(other) != editing_ && record.same_as(ToRecord(list_->records[other]), desc)) {
        Refuse(StringOf(IDS_DUPLICATE));
        return;
      }
    }
    // Runs last, so the caller sees only records that passed the other checks. A refusal shows
    // nothing here; the message is left to the check itself.
    if (list_->check && !list_->check->check(hwnd_, record, desc)) return;
    // Set only now, so Values() never returns refused input.
    values_ = values;
    End(IDOK);
  }

 private:
  // For a child window CreateWindowEx takes the control id in its menu argument.
  static HMENU Id(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }
  void Refuse(const std::wstring& text) const {
    ::MessageBoxW(hwnd_, text.c_str(), caption_.c_str(), MB_ICONWARNING | MB_OK);
  }

  EditedList* list_;
  // Index of the record in the list, or -1 for a new one.
  int editing_;
  std::wstring caption_;
  Record values_;
};

// Edits the records of the caller's lists in place, one list shown at a time. Every change goes to
// the records first and the list view is then rebuilt from them, so a row number is always the
// index of its record.
class EditorDialog : public kov::ui::Dialog {
 public:
  EditorDialog(std::vector<std::unique_ptr<EditedList>>* lists, std::wstring title)
      : lists_(lists), title_(std::move(title)) {}

 protected:
  bool OnInit() override {
    Translate(hwnd_, IDD_LISTPANE);
    SetText(title_);
    // Taken before the first edit, in the order of lists_; OnCancel restores from it by index.
    for (const auto& list : *lists_) loaded_.push_back(list->records);
    kov::ui::Tab tabs(Item(IDC_LISTS));
    for (std::size_t i = 0; i < lists_->size(); ++i) {
      const listpane_desc& desc = (*lists_)[i]->desc;
      // A list whose name has no text in the resources gets its plain list name on the tab.
      std::wstring name = StringOf(static_cast<UINT>(desc.name_id()));
      tabs.Add(static_cast<int>(i), name.empty() ? kov::ToWide(desc.list_name()) : name);
    }
    kov::ui::ListView(Item(IDC_RECORDS)).SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    ShowList(0);
    return true;
  }

  bool OnButtonClicked(int id, HWND) override {
    if (id == IDC_ADD) {
      EditRecord(-1);
    } else if (id == IDC_EDIT) {
      // Edit names a selected record; with none it does nothing.
      int row = Records().Selection();
      if (row >= 0) EditRecord(row);
    } else if (id == IDC_DELETE) {
      int row = Records().Selection();
      // Also covers a selection of -1, for which erase would step before the first record.
      if (row < 0 || row >= static_cast<int>(Current().records.size())) return true;
      Current().records.erase(Current().records.begin() + row);
      Fill();
    } else {
      // Ids not handled here are reported as such to the base class.
      return false;
    }
    return true;
  }

  bool OnNotify(int id, NMHDR* header, LRESULT* result) override {
    if (id == IDC_LISTS && header->code == TCN_SELCHANGE) {
      // With no tab selected the index is negative, and ShowList ignores it.
      ShowList(kov::ui::Tab(Item(IDC_LISTS)).Selection());
    } else if (id == IDC_RECORDS && header->code == NM_DBLCLK) {
      int row = Records().Selection();
      if (row >= 0) EditRecord(row);
    } else {
      return false;
    }
    *result = 0;
    return true;
  }

  // Cancel drops every change: the lists (and their iterators) are as loaded.
  void OnCancel() override {
    // The second bound keeps the loop inside loaded_, which is filled only in OnInit.
    for (std::size_t i = 0; i < lists_->size() && i < loaded_.size(); ++i) (*lists_)[i]->records = loaded_[i];
    End(IDCANCEL);
  }

  // Every list is written to a temporary first; only when all of them are
  // on the disk do they replace the list files, so a list that cannot be
  // written leaves every file as it was.
  void OnOk() override {
    // Entry i belongs to list i, which the second loop relies on.
    std::vector<std::string> temporaries;
    for (const auto& list : *lists_) {
      std::string temporary =
          listpane::WriteListTemporary(list->path, list->desc.list_name(), list->desc.list_type(),
                                       list->desc.field_count(), list->records);
      if (temporary.empty()) {
        // The failed call left nothing behind, so only the temporaries written before it need
        // deleting.
        for (const std::string& written : temporaries) ::DeleteFileA(written.c_str());
        SaveFailed(list->path);
        return;
      }
      temporaries.push_back(temporary);
    }
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
      if (!listpane::ReplaceWithTemporary(temporaries[i], (*lists_)[i]->path)) {
        // The failed replacement has deleted its own temporary, so cleaning up starts one after
        // it. The dialog stays open with the records still in memory, so OK can be pressed again.
        for (std::size_t rest = i + 1; rest < temporaries.size(); ++rest)
          ::DeleteFileA(temporaries[rest].c_str());
        SaveFailed((*lists_)[i]->path);
        return;
      }
    }
    End(IDOK);
  }

  void SaveFailed(const std::string& path) {
    ::MessageBoxW(hwnd_, (StringOf(IDS_SAVE_FAILED) + kov::ToWide(path)).c_str(), title_.c_str(),
                  MB_ICONERROR | MB_OK);
  }

 private:
  kov::ui::ListView Records() const { return kov::ui::ListView(Item(IDC_RECORDS)); }
  // Needs at least one list; show_windows opens the editor only then, and ShowList keeps current_
  // in range.
  EditedList& Current() { return *(*lists_)[static_cast<std::size_t>(current_)]; }

  void ShowList(int index) {
    if (index < 0 || index >= static_cast<int>(lists_->size())) return;
    current_ = index;
    kov::ui::ListView records = Records();
    // Deletes column 0 until the message fails, as the others move down each time. Lists may
    // differ in their columns, so they are built anew.
    while (records.Send(LVM_DELETECOLUMN, 0)) {
    }
    const listpane_desc& desc = Current().desc;
    for (int i = 0; i < desc.field_count(); ++i)
      records.AddColumn(i, StringOf(static_cast<UINT>(desc.field(i)->title_id())), i ? 100 : 200);
    Fill();
  }

  void Fill() {
    kov::ui::ListView records = Records();
    records.Clear();
    const EditedList& list = Current();
    for (std::size_t row = 0; row < list.records.size(); ++row) {
      const Record& record = list.records[row];
      // The first field is always there: add_window refuses descriptions without fields, and both
      // loading and the record dialog give a record one value per field.
      records.AddItem(static_cast<int>(row), ShownValue(list.desc.field(0), record[0]));
      for (int i = 1; i < list.desc.field_count(); ++i)
        records.SetItemText(static_cast<int>(row), i,
                            ShownValue(list.desc.field(i), record[static_cast<std::size_t>(i)]));
    }
  }

  // Takes -1 for a new record; other rows outside the list are ignored.
  void EditRecord(int row) {
    EditedList& list = Current();
    if (row >= static_cast<int>(list.records.size()) || (row < 0 && row != -1)) return;
    RecordDialog dialog(&list, row, title_);
    if (dialog.DoModal(IDD_RECORD, hwnd_) != IDOK) return;
    if (row < 0)
      list.records.push_back(dialog.Values());
    else
      list.records[static_cast<std::size_t>(row)] = dialog.Values();
    Fill();
  }

  std::vector<std::unique_ptr<EditedList>>* lists_;
  std::wstring title_;
  std::vector<std::vector<Record>> loaded_;
  int current_ = 0;
};

}  // namespace

struct listpane_window::data {
  // Held by pointer so that each list keeps its address while this vector grows; callers hold
  // iterators that lie inside them.
  std::vector<std::unique_ptr<EditedList>> lists;
  std::vector<std::string> damaged;  // list files that could not be read, with the reason
};

listpane_window::listpane_window() : data_(new data) {}
listpane_window::~listpane_window() { delete data_; }

// Returns 1 when the list was added, 0 when not. The iterator belongs to this window and must not
// be used after it, and the check has to outlive the editor's run.
int listpane_window::add_window(const char* list_file, const listpane_desc& desc, record_iterator** iterator,
                                valid_check* check, int, void*) {
  // Cleared before the first test, so every refusal leaves the caller with null.
  if (iterator) *iterator = nullptr;
  if (!list_file || !*list_file || desc.field_count() <= 0) return 0;
  auto list = std::make_unique<EditedList>(list_file, desc, check);
  std::string error;
  if (!listpane::LoadListFile(list->path, desc.list_type(), desc.field_count(), &list->records, &error)) {
    // Not edited (saving would overwrite what is there); the user hears of it
    // when the editor is shown.
    data_->damaged.push_back(list->path + " (" + error + ")");
    return 0;
  }
  if (iterator) *iterator = &list->iterator;
  // Moves only the pointer, so the iterator address handed out above stays good.
  data_->lists.push_back(std::move(list));
  return 1;
}

// Returns the editor's result, IDOK or IDCANCEL, or -1 when there is no list to edit. Damaged
// files are reported first, and the good lists can still be edited after that.
INT_PTR listpane_window::show_windows(const char* title, HWND parent) {
  if (data_->lists.empty() && data_->damaged.empty()) return -1;
  // Must live as long as g_language points to its service, which is why every return below clears
  // that pointer first.
  kov::ui::LanguagePart language;
  language.Load();
  g_language = language.Service();
  if (!data_->damaged.empty()) {
    std::wstring text = StringOf(IDS_LOAD_FAILED);
    for (const std::string& damaged : data_->damaged) text += kov::ToWide(damaged) + L"\n";
    ::MessageBoxW(parent, text.c_str(), kov::ToWide(title ? title : "").c_str(), MB_ICONERROR | MB_OK);
    if (data_->lists.empty()) {
      g_language = nullptr;
      return -1;
    }
  }
  EditorDialog dialog(&data_->lists, kov::ToWide(title ? title : ""));
  INT_PTR result = dialog.DoModal(IDD_LISTPANE, parent);
  g_language = nullptr;
  return result;
}
