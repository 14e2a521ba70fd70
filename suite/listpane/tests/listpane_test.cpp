// ListPane.dll through its exported classes: list files read and written,
// damaged files refused, and the editor window driven by messages from the
// test thread (add, edit, delete, the field checks and the caller's check).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <thread>
#include <vector>

#include "kov/ui/window.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "kov_test/thread_window.h"
#include "listpane/listpane.h"

namespace {

// The control ids of listpane_resource.h, repeated here because the tests find the controls by id;
// both places must change together. The input of field i is kFieldValue + i.
constexpr int kRecords = 1002, kAdd = 1003, kEdit = 1004, kDelete = 1005, kFieldValue = 1200;

std::wstring TextOf(HWND window) { return kov::ui::Window(window).Text(); }

// The folder list of the file monitor: folder (required), note, sub folders.
listpane_desc FolderList() {
  listpane_desc desc("文件监控目录白名单", LIST_WHITE, 5206, 5217, 0xFFFF, 0xFFFF);
  dir_field_desc folder;
  folder.set_title_id(5225);
  // Makes an empty folder invalid, which the editor test below relies on.
  folder.integrant(true);
  text_field_desc note;
  note.set_title_id(5227);
  boolean_field_desc sub_folders;
  sub_folders.set_title_id(5228);
  sub_folders.default_value(false);
  // The fields are locals; the description keeps clones, so it can be returned by value.
  desc.append_field_desc(folder);
  desc.append_field_desc(note);
  desc.append_field_desc(sub_folders);
  return desc;
}

// Resets first, so the same iterator can be read again after an edit. The fields are copied
// because the next call of next() reuses the record.
std::vector<std::vector<std::string>> ReadAll(record_iterator* iterator) {
  std::vector<std::vector<std::string>> rows;
  iterator->reset();
  while (const listpane_record* record = iterator->next()) {
    std::vector<std::string> fields;
    for (int i = 0; i < record->field_count(); ++i) fields.push_back(record->get_field(i));
    rows.push_back(fields);
  }
  return rows;
}

// Fits FolderList(): type 2 and three fields. The name differs from the description's on purpose
// of no test here, since loading does not compare it.
const char kHeader[] = "KovList 1\r\nname=x\r\ntype=2\r\nfields=3\r\n";

TEST(ListPane, ReadsListFilesAndRefusesDamagedOnes) {
  kov_test::TempDir dir;
  // Each case has the file's bytes, the expected result of add_window and, if it is added, the
  // expected records. The bad escape is the file text C:\Temp with a single backslash: "\T" is not
  // an escape, as only the lower case "\t" is.
  const struct {
    const char* name;
    const char* content;  // null: no file
    int added;
    std::vector<std::vector<std::string>> records;
  } cases[] = {
      {"missing file: a new list", nullptr, 1, {}},
      {"header only", kHeader, 1, {}},
      {"records with escapes",
       "KovList 1\nname=x\ntype=2\nfields=3\nC:\\\\Temp\tnote\\twith tab\t1\nD:\\\\\t\t0\n",
       1,
       {{"C:\\Temp", "note\twith tab", "1"}, {"D:\\", "", "0"}}},
      {"empty file", "", 0, {}},
      {"another format", "[list]\r\nC:\\Temp\r\n", 0, {}},
      {"another list type", "KovList 1\r\nname=x\r\ntype=1\r\nfields=3\r\n", 0, {}},
      {"another field count", "KovList 1\r\nname=x\r\ntype=2\r\nfields=2\r\n", 0, {}},
      {"record with too few fields", "KovList 1\r\nname=x\r\ntype=2\r\nfields=3\r\nC:\\\\Temp\t1\r\n", 0, {}},
      {"bad escape", "KovList 1\r\nname=x\r\ntype=2\r\nfields=3\r\nC:\\Temp\t\t1\r\n", 0, {}},
      {"field count not a number", "KovList 1\r\nname=x\r\ntype=2\r\nfields=3x\r\n", 0, {}},
      {"binary garbage",
       "\x7f"
       "ELF\x01\xff\xfe\t\t\\",
       0,
       {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new path for each case, so the case without content really finds no file.
    std::string path = dir.File("list" + std::to_string(n++) + ".bwl");
    if (c.content) {
      ASSERT_TRUE(kov_test::WriteFileText(path, c.content));
    }
    listpane_window window;
    // Starts as a pointer that is not null, so the refused cases prove that add_window clears it.
    record_iterator* iterator = reinterpret_cast<record_iterator*>(1);
    EXPECT_EQ(c.added, window.add_window(path.c_str(), FolderList(), &iterator, nullptr, 127, nullptr))
        << c.name;
    if (c.added) {
      ASSERT_NE(nullptr, iterator) << c.name;
      EXPECT_EQ(c.records, ReadAll(iterator)) << c.name;
    } else {
      EXPECT_EQ(nullptr, iterator) << c.name;
    }
  }
  listpane_window window;
  // Returns at once without a window, so it can run on the test's own thread.
  EXPECT_EQ(-1, window.show_windows("nothing")) << "no list";
  EXPECT_EQ(0, window.add_window(nullptr, FolderList(), nullptr, nullptr, 127, nullptr));
}

TEST(ListPane, FieldsAcceptWhatTheirKindAllows) {
  file_field_desc file;
  file.integrant(true);
  dir_field_desc dir;
  text_field_desc text;
  boolean_field_desc yes_no;
  // The file field is required and refuses "" and null, while the folder field is not and accepts
  // "". A boolean takes "1" but not "yes".
  const struct {
    const basic_field_desc* field;
    const char* value;
    bool accepted;
  } cases[] = {
      {&file, "setup.exe", true},  {&file, "", false},         {&file, "a?.exe", false},
      {&file, "C:\\dir\\", false}, {&dir, "C:\\Temp\\", true}, {&dir, "", true},
      {&dir, "C:\\a|b", false},    {&text, "any text", true},  {&text, "two\nlines", false},
      {&yes_no, "1", true},        {&yes_no, "yes", false},    {&file, nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.accepted, c.field->accepts(c.value)) << (c.value ? c.value : "(null)");
  EXPECT_TRUE(text.same("Mail", "MAIL")) << "text ignores case by default";
  // Has to follow the check of the default above, as it changes the same object.
  text.sense_case(true);
  EXPECT_FALSE(text.same("Mail", "MAIL"));
  // Neither case nor a closing backslash makes a different folder; the duplicate check of the
  // editor test depends on this.
  EXPECT_TRUE(dir.same("C:\\Temp\\", "c:\\temp"));
}

// Refuses records whose note is "refused" (and says so), counting its calls.
class NoteCheck : public valid_check {
 public:
  // Lets a test prove when the editor asks the caller at all.
  int calls = 0;
  bool check(HWND owner, const listpane_record& record, const listpane_desc&) override {
    ++calls;
    // Field 1 is the note in FolderList().
    if (std::string(record.get_field(1)) != "refused") return true;
    ::MessageBoxW(owner, L"refused by the caller", L"Exclusions", MB_OK);
    return false;
  }
};

// The editor on a thread of its own.
class EditorRun {
 public:
  // With `box_first` the editor starts with a message box: its text is kept
  // in first_box and the box answered before the editor is looked for.
  explicit EditorRun(listpane_window* window, bool box_first = false) : window_(window) {
    // show_windows returns only when the editor closes, so it runs on a second thread while the
    // test drives its windows from this one.
    thread_.Reset(::CreateThread(nullptr, 0, &EditorRun::Main, this, 0, &thread_id_));
    if (box_first) {
      // The box and the editor have the same title, so they are told apart by a control: the box
      // has its message in control 0xFFFF, the editor has the record list.
      HWND box = kov_test::WaitForThreadWindow(thread_id_, thread_.Get(), [](HWND w) {
        return TextOf(w) == L"Exclusions" && ::GetDlgItem(w, 0xFFFF) != nullptr;
      });
      if (box) {
        first_box = TextOf(::GetDlgItem(box, 0xFFFF));
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
      }
    }
    // Stays null when the thread ends without opening an editor.
    editor_ = kov_test::WaitForThreadWindow(thread_id_, thread_.Get(), [](HWND w) {
      return TextOf(w) == L"Exclusions" && ::GetDlgItem(w, kRecords) != nullptr;
    });
  }
  std::wstring first_box;
  // Runs also when an ASSERT leaves the test early. It cancels an editor that is still open and
  // waits for the thread, which uses the listpane_window declared before this object.
  ~EditorRun() {
    if (editor_ && ::IsWindow(editor_)) ::PostMessageW(editor_, WM_COMMAND, IDCANCEL, 0);
    ::WaitForSingleObject(thread_.Get(), 20000);
  }
  HWND Find(const std::wstring& title) {
    return kov_test::WaitForThreadWindow(thread_id_, thread_.Get(),
                                         [&](HWND w) { return TextOf(w) == title; });
  }
  HWND Editor() const { return editor_; }
  // Asks the control itself, so it counts what the user sees and not the records behind it.
  int Rows() const {
    return static_cast<int>(::SendMessageW(::GetDlgItem(editor_, kRecords), LVM_GETITEMCOUNT, 0, 0));
  }
  // The control gets a pointer to this local item. That works because the message is sent, not
  // posted, and both threads share one process.
  void Select(int row) const {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(::GetDlgItem(editor_, kRecords), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
  }
  // Opens the record dialog with `button` and fills it; OK is pressed.
  HWND OpenRecord(int button, const wchar_t* title) {
    ::PostMessageW(::GetDlgItem(editor_, button), BM_CLICK, 0, 0);
    // The click above is posted: a sent one would return only after the modal dialog had closed,
    // and the test could never fill it in.
    return Find(title);
  }
  // Sets the three inputs in the field order of FolderList().
  static void Fill(HWND record, const wchar_t* folder, const wchar_t* note, bool sub_folders) {
    ::SetWindowTextW(::GetDlgItem(record, kFieldValue), folder);
    ::SetWindowTextW(::GetDlgItem(record, kFieldValue + 1), note);
    ::SendMessageW(::GetDlgItem(record, kFieldValue + 2), BM_SETCHECK,
                   sub_folders ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  // Presses OK of the record dialog; the text of a warning box it shows
  // ("" when it closed), the box answered.
  std::wstring Confirm(HWND record) {
    ::PostMessageW(::GetDlgItem(record, IDOK), BM_CLICK, 0, 0);
    // Ends either with a warning box or with the record dialog gone; looking for the box in short
    // turns lets it notice both.
    for (int round = 0; round < 2000 && ::IsWindow(record); ++round) {
      // The editor has the same title as the warning boxes, so it is left out by its handle. The
      // record dialog has a title of its own.
      HWND box = kov_test::WaitForThreadWindow(
          thread_id_, thread_.Get(), [&](HWND w) { return TextOf(w) == L"Exclusions" && w != editor_; }, 10);
      if (box) {
        std::wstring text = TextOf(::GetDlgItem(box, 0xFFFF));
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        // Returns once the answer to the box is posted, while the record dialog remains open for
        // the next try.
        return text;
      }
    }
    return L"";
  }
  INT_PTR Close(int id) {
    ::PostMessageW(::GetDlgItem(editor_, id), BM_CLICK, 0, 0);
    ::WaitForSingleObject(thread_.Get(), 20000);
    // Read after the wait, when the thread has stored the result of show_windows.
    return result_;
  }
  INT_PTR Result() {
    ::WaitForSingleObject(thread_.Get(), 20000);
    return result_;
  }
  // Presses `button` of the editor from a helper thread; the title of a
  // dialog it opens meanwhile (that dialog then cancelled), or "".
  std::wstring PressWatching(int button) {
    // Manual reset, so it stays set once the click has been handled.
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND target = ::GetDlgItem(editor_, button);
    // This click is sent, so the helper is held up for as long as a dialog opened by it stays
    // open. The event therefore means that the click is over and that nothing is open any more.
    std::thread presser([&] {
      ::SendMessageW(target, BM_CLICK, 0, 0);
      ::SetEvent(done);
    });
    std::wstring opened;
    HWND editor = editor_;
    for (int round = 0; round < 400 && opened.empty(); ++round) {
      // The click is done and no dialog was seen, so the result stays "".
      if (::WaitForSingleObject(done, 50) == WAIT_OBJECT_0) break;
      HWND dialog = kov_test::WaitForThreadWindow(
          thread_id_, thread_.Get(), [editor](HWND w) { return w != editor && ::IsWindowVisible(w); }, 10);
      if (dialog) {
        // Cancelling the dialog lets the sent click return; without it the join below would wait
        // for good.
        opened = TextOf(dialog);
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      }
    }
    presser.join();
    ::CloseHandle(done);
    return opened;
  }
  // Presses OK of the editor; the text of the box it shows ("" when it closed).
  std::wstring ConfirmEditor() {
    ::PostMessageW(::GetDlgItem(editor_, IDOK), BM_CLICK, 0, 0);
    // Works like Confirm, but for the editor: a save that succeeds closes it and gives "", a
    // failed one shows a box and leaves it open.
    for (int round = 0; round < 2000 && ::IsWindow(editor_); ++round) {
      HWND box = kov_test::WaitForThreadWindow(
          thread_id_, thread_.Get(),
          [&](HWND w) { return w != editor_ && ::GetDlgItem(w, 0xFFFF) != nullptr; }, 10);
      if (box) {
        std::wstring text = TextOf(::GetDlgItem(box, 0xFFFF));
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        return text;
      }
    }
    return L"";
  }

 private:
  // The thread gets the EditorRun itself as its argument and leaves the result in it.
  static DWORD WINAPI Main(void* self) {
    auto* run = static_cast<EditorRun*>(self);
    run->result_ = run->window_->show_windows("Exclusions");
    return 0;
  }
  listpane_window* window_;
  kov::ScopedHandle thread_;
  DWORD thread_id_ = 0;
  HWND editor_ = nullptr;
  // No result of show_windows in these tests, so a thread that has not finished cannot pass for
  // IDOK, IDCANCEL or -1.
  INT_PTR result_ = -99;
};

// Takes one list through a whole session: refused and accepted additions, an edit, a deletion and
// OK, then reads the file back and checks that Cancel undoes a deletion.
TEST(ListPane, EditorAddsEditsDeletesAndChecksRecords) {
  kov_test::TempDir dir;
  std::string path = dir.File("mdirw.bwl");
  ASSERT_TRUE(
      kov_test::WriteFileText(path, std::string(kHeader) + "C:\\\\Old\told one\t0\r\nC:\\\\Keep\t\t1\r\n"));
  NoteCheck check;
  listpane_window window;
  record_iterator* iterator = nullptr;
  ASSERT_EQ(1, window.add_window(path.c_str(), FolderList(), &iterator, &check, 127, nullptr));
  {
    // The block ends the run, and with it the editor's thread, before the file is compared.
    EditorRun run(&window);
    ASSERT_NE(nullptr, run.Editor());
    EXPECT_EQ(2, run.Rows());

    HWND record = run.OpenRecord(kAdd, L"添加记录");
    ASSERT_NE(nullptr, record);
    // In the order in which the record dialog checks: the field rules, then duplicates, then the
    // caller.
    const struct {
      const wchar_t* folder;
      const wchar_t* note;
      const wchar_t* refused_with;
    } refusals[] = {
        {L"", L"note", L"内容无效：目录"},                   // required
        {L"C:\\a|b", L"note", L"内容无效：目录"},            // not a folder name
        {L"c:\\keep\\", L"", L"名单中已有相同的记录。"},     // the same as a record of the list
        {L"D:\\New", L"refused", L"refused by the caller"},  // the caller's check
    };
    for (const auto& r : refusals) {
      // All are filled in with the sub folder box checked. The third needs that: "c:\keep\" with
      // an empty note and "1" is the same as the stored C:\Keep, and with "0" it would be a new
      // record.
      EditorRun::Fill(record, r.folder, r.note, true);
      std::wstring shown = run.Confirm(record);
      EXPECT_EQ(r.refused_with, shown) << "folder " << std::string(r.folder, r.folder + wcslen(r.folder));
      EXPECT_TRUE(::IsWindow(record)) << "the record dialog stays open";
    }
    // Only the fourth refusal came from the caller's check; the first three never reached it.
    EXPECT_EQ(1, check.calls) << "the caller's check runs after the field checks";
    EditorRun::Fill(record, L"D:\\New", L"new one", true);
    EXPECT_EQ(L"", run.Confirm(record));
    EXPECT_EQ(3, run.Rows());
    // Read while the editor is still open, so the addition shows before anything is saved.
    EXPECT_EQ(3, iterator->count()) << "the iterator sees the editor's records";

    run.Select(0);
    record = run.OpenRecord(kEdit, L"修改记录");
    ASSERT_NE(nullptr, record);
    // The file has the backslash doubled; the input shows it single.
    EXPECT_EQ(L"C:\\Old", TextOf(::GetDlgItem(record, kFieldValue))) << "the record's values";
    EditorRun::Fill(record, L"C:\\Changed", L"changed", false);
    EXPECT_EQ(L"", run.Confirm(record));

    // Row 1 is C:\Keep. With it gone, the changed record and the new one remain, in that order.
    run.Select(1);
    ::SendMessageW(::GetDlgItem(run.Editor(), kDelete), BM_CLICK, 0, 0);
    EXPECT_EQ(2, run.Rows());
    EXPECT_EQ(IDOK, run.Close(IDOK));
  }
  // The saved name comes from the description and replaces the "x" of the file that was loaded.
  // Each backslash is doubled again.
  EXPECT_EQ(std::string("KovList 1\r\nname=文件监控目录白名单\r\ntype=2\r\nfields=3\r\n") +
                "C:\\\\Changed\tchanged\t0\r\nD:\\\\New\tnew one\t1\r\n",
            kov_test::ReadFileText(path));

  // Loads with a new window, so the records come from the file and not from memory.
  listpane_window again;
  ASSERT_EQ(1, again.add_window(path.c_str(), FolderList(), &iterator, nullptr, 127, nullptr));
  EXPECT_EQ(
      (std::vector<std::vector<std::string>>{{"C:\\Changed", "changed", "0"}, {"D:\\New", "new one", "1"}}),
      ReadAll(iterator));
  {
    EditorRun run(&again);
    run.Select(0);
    ::SendMessageW(::GetDlgItem(run.Editor(), kDelete), BM_CLICK, 0, 0);
    EXPECT_EQ(IDCANCEL, run.Close(IDCANCEL));
  }
  // The same iterator as before the run: Cancel has put both records back into the list it walks.
  EXPECT_EQ(2u, ReadAll(iterator).size()) << "cancel drops the deletion";
  // A third window reads the disk again, which shows that Cancel did not write.
  listpane_window reread;
  ASSERT_EQ(1, reread.add_window(path.c_str(), FolderList(), &iterator, nullptr, 127, nullptr));
  EXPECT_EQ(2u, ReadAll(iterator).size()) << "cancel keeps the file";
}

// A list file the editor cannot read is reported and left as it is; Edit
// with no record selected opens nothing.
TEST(ListPane, DamagedListIsReportedAndEditNeedsASelection) {
  kov_test::TempDir dir;
  std::string good = dir.File("good.bwl");
  std::string damaged = dir.File("damaged.bwl");
  const std::string damaged_bytes = std::string(kHeader) + "C:\\\\x\\q\t\t0\r\n";  // "\\q": no such escape
  ASSERT_TRUE(kov_test::WriteFileText(good, std::string(kHeader) + "C:\\\\Keep\t\t1\r\n"));
  ASSERT_TRUE(kov_test::WriteFileText(damaged, damaged_bytes));
  listpane_window window;
  // The iterator argument may be null when the caller does not need one.
  ASSERT_EQ(1, window.add_window(good.c_str(), FolderList(), nullptr, nullptr, 127, nullptr));
  // The refusal is remembered inside the window, and the same window reports it when it is shown.
  EXPECT_EQ(0, window.add_window(damaged.c_str(), FolderList(), nullptr, nullptr, 127, nullptr));
  {
    // Waits for the report first, since the editor opens only after that box is answered.
    EditorRun run(&window, true);
    EXPECT_NE(std::wstring::npos, run.first_box.find(kov::ToWide(damaged))) << "the damaged file is named";
    ASSERT_NE(nullptr, run.Editor());
    // 1001 is the tab control, with one tab per list.
    EXPECT_EQ(1, ::SendMessageW(::GetDlgItem(run.Editor(), 1001), TCM_GETITEMCOUNT, 0, 0))
        << "only the good list is edited";
    EXPECT_EQ(1, run.Rows());
    // No row has been selected in this run, so the click must end without opening a dialog.
    EXPECT_EQ(L"", run.PressWatching(kEdit)) << "Edit with nothing selected";
    EXPECT_EQ(1, run.Rows());
    // Saves the good list, so the next check can show that OK leaves the damaged one out.
    EXPECT_EQ(L"", run.ConfirmEditor());
  }
  EXPECT_EQ(damaged_bytes, kov_test::ReadFileText(damaged)) << "the damaged list is never written";

  // Only damaged lists: the box, and no editor.
  listpane_window only_damaged;
  EXPECT_EQ(0, only_damaged.add_window(damaged.c_str(), FolderList(), nullptr, nullptr, 127, nullptr));
  EditorRun run(&only_damaged, true);
  EXPECT_NE(std::wstring::npos, run.first_box.find(kov::ToWide(damaged)));
  // The thread ends after the box, so the search for an editor gives up with null.
  EXPECT_EQ(nullptr, run.Editor());
  EXPECT_EQ(-1, run.Result());
}

// OK writes every list or none: when the second list cannot be written the
// first keeps its bytes, and no temporary is left; the temporary's name is
// its own (a stale "<list>.new" in the way changes nothing).
TEST(ListPane, SavingIsAllListsOrNone) {
  kov_test::TempDir dir;
  std::string first = dir.File("first.bwl");
  // Loads as a new, empty list, yet no temporary can be created beside it, so the failure comes
  // only at OK.
  std::string second = dir.File("missing\\second.bwl");  // its folder does not exist
  const std::string first_bytes = std::string(kHeader) + "C:\\\\Keep\t\t1\r\n";
  ASSERT_TRUE(kov_test::WriteFileText(first, first_bytes));
  // A folder under this name could not be opened as a file, so a save that used the name would
  // fail.
  ASSERT_TRUE(::CreateDirectoryA((first + ".new").c_str(), nullptr));
  // Names of all entries in the test folder except those that begin with a dot, so a temporary
  // left behind would show up as an extra name.
  auto folder_files = [&] {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(dir.File("*").c_str(), &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = ::FindNextFileA(search, &found)) {
      if (found.cFileName[0] != '.') names.push_back(found.cFileName);
    }
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
    return names;
  };
  const std::vector<std::string> before = folder_files();
  {
    listpane_window window;
    ASSERT_EQ(1, window.add_window(first.c_str(), FolderList(), nullptr, nullptr, 127, nullptr));
    // The order matters: the first list's temporary is already written when the second one fails,
    // so there is something to clean up.
    ASSERT_EQ(1, window.add_window(second.c_str(), FolderList(), nullptr, nullptr, 127, nullptr));
    EditorRun run(&window);
    ASSERT_NE(nullptr, run.Editor());
    run.Select(0);
    ::SendMessageW(::GetDlgItem(run.Editor(), kDelete), BM_CLICK, 0, 0);
    // The deletion makes the first list differ from its file; otherwise unchanged bytes would
    // prove nothing.
    EXPECT_EQ(0, run.Rows());
    std::wstring box = run.ConfirmEditor();
    EXPECT_NE(std::wstring::npos, box.find(L"second.bwl")) << "the list that failed is named";
    EXPECT_TRUE(::IsWindow(run.Editor())) << "the editor stays open";
    EXPECT_EQ(first_bytes, kov_test::ReadFileText(first)) << "the first list is as it was";
    EXPECT_EQ(before, folder_files()) << "no temporary left behind";
    // The failed save left the editor open, so it is closed here by Cancel.
    EXPECT_EQ(IDCANCEL, run.Close(IDCANCEL));
  }
  // The second list alone, in a folder that exists: saved beside the stale name.
  listpane_window one;
  ASSERT_EQ(1, one.add_window(first.c_str(), FolderList(), nullptr, nullptr, 127, nullptr));
  {
    EditorRun run(&one);
    ASSERT_NE(nullptr, run.Editor());
    run.Select(0);
    ::SendMessageW(::GetDlgItem(run.Editor(), kDelete), BM_CLICK, 0, 0);
    EXPECT_EQ(L"", run.ConfirmEditor());
  }
  // The only record was deleted, so just the header is left, with the name from the description.
  EXPECT_EQ(std::string("KovList 1\r\nname=文件监控目录白名单\r\ntype=2\r\nfields=3\r\n"),
            kov_test::ReadFileText(first));
  // The same names as at the start: the list was replaced under its own name, and the folder in
  // the way is still there.
  EXPECT_EQ(before, folder_files());
}

}  // namespace
