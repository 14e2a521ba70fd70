// The trusted-software dialog, run on a thread of its own and driven by
// window messages from the test thread: the kind filter, ShowAll, Apply with
// the replace question, Change path with an injected folder choice, a second
// ShowDialog, and the sortable software list.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "act_def_dialog.h"
#include "fixture_db.h"
#include "kov/hub_client.h"
#include "kov/plugin_factory.h"
#include "kov/win_handles.h"
#include "kov/wide_text.h"
#include "kov_test/registry_keys.h"
#include "kov_test/thread_window.h"
#include "single_instance.h"
#include "sort_list_view.h"
#include "trust_fixture.h"
#include "trust_language.h"
#include "trust_resource.h"

namespace trust_test {
namespace {

// WaitUntil and the waits for the dialog thread share this bound. It is reached only when
// something hangs, so a generous value costs a passing run nothing.
constexpr DWORD kWaitMs = 20000;  // generous: each step normally takes milliseconds

// The windows belong to this process, so GetWindowTextW can read the text of controls as well as
// captions. It gets the text by a message, so the call waits until the dialog thread answers. Text
// beyond 1023 characters is cut off.
std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

// With a buffer size of 0, LoadStringW stores a pointer to the resource itself in `text` and
// returns its length. That text need not end in a null, so the string is built from pointer and
// length. A missing id gives an empty string.
std::wstring ResourceText(UINT id) {
  const wchar_t* text = nullptr;
  int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

// Polls `done` until it holds, bounded by kWaitMs.
bool WaitUntil(const std::function<bool()>& done) {
  // Only the sleeps are counted, not the time spent inside `done`, so the real wait can be longer
  // than kWaitMs.
  for (DWORD waited = 0; waited < kWaitMs; waited += 10) {
    if (done()) return true;
    Sleep(10);
  }
  // One last look, for a condition that came true during the final sleep.
  return done();
}

// The dialog on its own thread, as ShowDialog runs it: the single-instance
// name held while it runs.
class DialogRun {
 public:
  // The thread gets `this` and starts in the constructor body, when the members it reads are
  // already initialised. The object must stay at its address until the thread has ended.
  DialogRun(kov::trust::TrustFolders folders, kov::trust::FolderChooser chooser)
      : folders_(std::move(folders)), chooser_(std::move(chooser)) {
    thread_.Reset(CreateThread(nullptr, 0, Main, this, 0, &thread_id_));
  }
  // Closes the dialog if a test left early, for instance through a failed ASSERT. `window_` is
  // null here if Window() never found the dialog or Finish() was called. The wait matters because
  // the thread still uses this object's members.
  ~DialogRun() {
    if (window_ && IsWindow(window_)) PostMessageW(window_, WM_COMMAND, IDCANCEL, 0);
    WaitForSingleObject(thread_.Get(), kWaitMs);
  }
  // The software list is what tells the main dialog from the thread's other windows, such as a
  // question or message box. A found handle is kept; a failed search is not, so the next call
  // searches again.
  HWND Window() {
    if (!window_) {
      window_ = kov_test::WaitForThreadWindow(thread_id_, thread_.Get(), [](HWND window) {
        return GetDlgItem(window, IDC_SOFT_LIST) != nullptr;
      });
    }
    return window_;
  }
  // A further window of the dialog's thread whose title is `title`.
  HWND WaitForWindow(const std::wstring& title) {
    return kov_test::WaitForThreadWindow(thread_id_, thread_.Get(),
                                         [&](HWND window) { return TextOf(window) == title; });
  }
  // The dialog object while it runs (null before and after).
  kov::trust::CActDefDlg* Dialog() const { return dialog_.load(); }
  // Waits for the dialog to end but does not close it; the test must have done that. Clearing
  // `window_` keeps the destructor from posting to a closed window. Returns -99 on a timeout and
  // -1 if the thread left because another dialog was open.
  INT_PTR Finish() {
    window_ = nullptr;
    return WaitForSingleObject(thread_.Get(), kWaitMs) == WAIT_OBJECT_0 ? result_ : -99;
  }

  HWND Item(int id) { return GetDlgItem(Window(), id); }
  // SendMessage returns only after the dialog has handled the click, so a test can check the
  // result on its next line.
  void Click(int id) { SendMessageW(Item(id), BM_CLICK, 0, 0); }
  // For a click that opens a question: the test thread must not wait for it.
  void PostClick(int id) {
    // Posts the WM_COMMAND that the button itself would send. The handler then runs from the
    // dialog's own message loop while the test thread goes on to look for the question.
    PostMessageW(Window(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
  }
  // LB_SETCURSEL does not make a list box send LBN_SELCHANGE, so the notification is sent by hand.
  // Without it the selection would move but the dialog would not refill its rows.
  void ChooseKind(int index) {
    SendMessageW(Item(IDC_KIND_LIST), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(IDC_KIND_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(IDC_KIND_LIST)));
  }
  kov::ui::ListView List() { return kov::ui::ListView(Item(IDC_SOFT_LIST)); }
  // What the list's header tells the list when the user clicks `column`.
  void ClickHeader(int column) {
    // A header notifies its parent, which is the list view and not the dialog, so the message goes
    // to the list. The struct may live on this stack because both threads share one process and
    // the send blocks until it is handled.
    HWND header = reinterpret_cast<HWND>(List().Send(LVM_GETHEADER));
    NMHEADERW click = {};
    click.hdr.hwndFrom = header;
    click.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(header));
    click.hdr.code = HDN_ITEMCLICKW;
    click.iItem = column;
    List().Send(WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
  }
  // Each row as "name|column 2|checked".
  std::vector<std::string> Rows() {
    // Rows come in display order, so comparing the result with an expected vector checks sorting
    // as well as content and ticks.
    std::vector<std::string> rows;
    kov::ui::ListView list = List();
    for (int row = 0; row < list.Count(); ++row) {
      rows.push_back(kov::FromWide(list.ItemText(row, 1)) + "|" + kov::FromWide(list.ItemText(row, 2)) + "|" +
                     (list.IsChecked(row) ? "x" : "-"));
    }
    return rows;
  }
  // Finds the first row whose name matches exactly, or returns -1. Row numbers change with filter
  // and sorting, so callers look the row up again each time.
  int RowOf(const std::string& name) {
    kov::ui::ListView list = List();
    for (int row = 0; row < list.Count(); ++row)
      if (list.ItemText(row, 1) == kov::ToWide(name)) return row;
    return -1;
  }
  // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
  void Check(const std::string& name, bool checked) {
    int row = RowOf(name);
    ASSERT_GE(row, 0) << name;
    List().SetChecked(row, checked);
  }
  void Select(const std::string& name) {
    int row = RowOf(name);
    ASSERT_GE(row, 0) << name;
    // Only the bits in `stateMask` change. The tick is kept in the state image bits of the same
    // item state, so selecting a row leaves its check box alone.
    LVITEMW state = {};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    List().Send(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  }

 private:
  static DWORD WINAPI Main(void* self) {
    auto* run = static_cast<DialogRun*>(self);
    // Declared before the dialog, so the instance is released only after the dialog object is
    // destroyed. If another dialog is open, the thread ends with `result_` still -1 and `dialog_`
    // still null.
    kov::trust::DialogInstance instance;
    if (instance.AnotherIsOpen()) return 0;
    kov::trust::CActDefDlg dialog(run->folders_);
    dialog.SetFolderChooser(run->chooser_);
    // Published before the modal loop starts and cleared while the object still exists, so the
    // test thread can poll Dialog() during the run. It is atomic because the two threads access it
    // without waiting for each other.
    run->dialog_ = &dialog;
    run->result_ = dialog.Environment().RunModal(nullptr);
    run->dialog_ = nullptr;
    return 0;
  }

  kov::trust::TrustFolders folders_;
  kov::trust::FolderChooser chooser_;
  // Written by the dialog thread without a lock. Finish() reads it only after the wait shows that
  // the thread has ended.
  INT_PTR result_ = -1;
  std::atomic<kov::trust::CActDefDlg*> dialog_{nullptr};
  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
  kov::ScopedHandle thread_;
};

// The text expected in column 2 for software that has no folder, converted to the narrow form
// Rows() uses.
std::string NotFound() { return kov::FromWide(ResourceText(IDS_NOT_FOUND)); }

class TrustDialogTest : public TrustTest {
 protected:
  // The list view class must be registered before a dialog containing one can be created, so this
  // happens before a test starts its DialogRun.
  void SetUp() override {
    TrustTest::SetUp();
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
  }
};

TEST_F(TrustDialogTest, KindFilterAndShowAllChooseTheRows) {
  std::string browser = Install("Browser One", {"one.exe"});
  std::string mail = Install("Mail Two", {"two.exe"});
  Install("Unsupported", {"old.exe"});
  std::string kinds =
      "<K Id=\"1\" KindNameId=\"0\" KindName=\"Browser\"/><K Id=\"2\" KindNameId=\"0\" KindName=\"Mail\"/>";
  // The arguments after the name are the software's id and its kind. Ids are numbered within a
  // kind: Browser One and Mail Two both have id 1, in kinds 1 and 2.
  std::string support = SoftXml("Browser One", 1, 1, {{"one.exe", {1}}}) +
                        SoftXml("Absent", 2, 1, {{"absent.exe", {1}}}) +
                        SoftXml("Mail Two", 1, 2, {{"two.exe", {2}}});
  std::string unsupport = SoftXml("Unsupported", 3, 1, {{"old.exe", {1}}});
  WriteCatalogue(CatalogueXml(1, support.c_str(), unsupport.c_str(), kinds.c_str()));

  DialogRun run(Folders(), nullptr);
  ASSERT_NE(run.Window(), nullptr);
  kov::ui::ListBox kind_list(run.Item(IDC_KIND_LIST));
  std::vector<std::wstring> kind_texts;
  // The counts cover supported software whether installed or not. Absent makes Browser 2 and the
  // total 3, although it is not among the rows when the dialog opens.
  for (int i = 0; i < kind_list.Count(); ++i) {
    wchar_t text[128] = {};
    kind_list.Send(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    kind_texts.push_back(text);
  }
  EXPECT_EQ(kind_texts,
            (std::vector<std::wstring>{ResourceText(IDS_ALL_SOFTWARE) + L"(3)", L"Browser(2)", L"Mail(1)"}))
      << "the unsupported software counts in no kind";

  const std::string one = "Browser One|" + browser, two = "Mail Two|" + mail, absent = "Absent|" + NotFound();
  // The steps build on each other, so their order matters. Browser One's tick is followed by a
  // change of kind and survives from then on. Mail Two's tick is followed directly by ShowAll,
  // with no change of kind between, and is lost.
  const struct {
    const char* step;
    std::function<void()> act;
    std::vector<std::string> rows;
  } steps[] = {
      {"opened: installed software only", [] {}, {one + "|-", two + "|-"}},
      {"ticked Browser One", [&] { run.Check("Browser One", true); }, {one + "|x", two + "|-"}},
      {"kind Mail", [&] { run.ChooseKind(2); }, {two + "|-"}},
      {"all kinds again: the tick was kept", [&] { run.ChooseKind(0); }, {one + "|x", two + "|-"}},
      {"ticked Mail Two", [&] { run.Check("Mail Two", true); }, {one + "|x", two + "|x"}},
      {"show all: the unrecorded tick is gone, the absent software listed",
       [&] { run.Click(IDC_SHOW_ALL); },
       {one + "|x", absent + "|-", two + "|-"}},
      {"kind Browser", [&] { run.ChooseKind(1); }, {one + "|x", absent + "|-"}},
      {"name header clicked", [&] { run.ClickHeader(1); }, {absent + "|-", one + "|x"}},
      {"name header clicked again", [&] { run.ClickHeader(1); }, {one + "|x", absent + "|-"}},
      {"installed only again", [&] { run.Click(IDC_SHOW_ALL); }, {one + "|x"}},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(run.Rows(), step.rows) << step.step;
  }
  // ShowAll was clicked twice, so it is off again. The default of -1 tells a stored 0 from a
  // missing key.
  EXPECT_EQ(GetPrivateProfileIntA("Option", "ShowAll", -1, DefApps().c_str()), 0);
  HWND header = reinterpret_cast<HWND>(run.List().Send(LVM_GETHEADER));
  for (int column = 0; column < 3; ++column) {
    HDITEMW item = {};
    item.mask = HDI_FORMAT;
    SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
    EXPECT_TRUE(item.fmt & HDF_OWNERDRAW) << "the header draws column " << column << " itself";
  }
  // The value is read while the dialog is still open, so a write put off until closing would fail
  // here.
  run.Click(IDC_AUTO_PROTECT);
  EXPECT_EQ(GetPrivateProfileIntA("Option", "Enable", -1, DefApps().c_str()), 1) << "written at once";

  // The details of the selected software.
  run.Click(IDC_SHOW_ALL);
  // Absent is listed only with ShowAll on and a kind that includes it, so both are set before it
  // is selected.
  run.ChooseKind(0);
  run.Select("Absent");
  EXPECT_EQ(TextOf(run.Item(IDC_SOFT_INFO)), ResourceText(IDS_NOT_FOUND));
  EXPECT_TRUE(IsWindowVisible(run.Item(IDC_CHANGE_PATH)));
  run.Click(IDC_CLOSE);
  EXPECT_EQ(run.Finish(), IDCANCEL);
}

TEST_F(TrustDialogTest, ApplyWritesTheChoiceAndAsksBeforeReplacing) {
  // The sink is declared before the client that holds its address, so it is destroyed after it.
  MonitorSink sink;
  kov::HubClient monitor;
  // The test joins the hub under the monitor service's program name, so a message the dialog sends
  // to that name arrives in `sink`.
  ASSERT_NE(monitor.Open(kov_test::ProgramFolder().c_str(), "KovGuardD.exe", &sink), 0);

  // In catalogue order: which answer each question gets, and what is stored afterwards.
  const struct {
    const char* name;
    bool stored_before, ticked, asked;
    const char* answer;  // "escape" or a button id below
    int button;
    std::vector<int> marks_after;  // empty: no entry
  } cases[] = {
      {"Fresh", false, true, false, nullptr, 0, {5, 6}},
      {"Escaped", true, true, true, "escape", 0, {1}},
      {"Replaced", true, true, true, "button", IDC_REPLACE, {5, 6}},
      {"Kept", true, true, true, "button", IDC_DONT_REPLACE, {1}},
      {"AllFirst", true, true, true, "button", IDC_REPLACE_ALL, {5, 6}},
      {"AllLater", true, true, false, nullptr, 0, {5, 6}},
      {"Unticked", true, false, false, nullptr, 0, {}},
      {"Untouched", false, false, false, nullptr, 0, {}},
  };
  std::string support;
  int id = 1;
  for (const auto& c : cases) {
    std::string folder = Install(c.name, {std::string(c.name) + ".exe"});
    if (c.stored_before) Store(LibraryEntry(folder + c.name + ".exe", {1}));
    support += SoftXml(c.name, id++, 1, {{std::string(c.name) + ".exe", {5, 6}}});
  }
  WriteCatalogue(CatalogueXml(1, support.c_str()));

  DialogRun run(Folders(), nullptr);
  ASSERT_NE(run.Window(), nullptr);
  // Sets each row's tick explicitly, both on and off, so the test does not depend on how the
  // dialog first filled the boxes.
  for (const auto& c : cases) run.Check(c.name, c.ticked);
  run.PostClick(IDC_APPLY);
  const std::wstring caption = ResourceText(IDS_REPLACE_CAPTION);
  for (const auto& c : cases) {
    if (!c.asked) continue;
    // The questions share one caption, so the name in the text, checked next, is what ties a
    // question to its case.
    HWND question = run.WaitForWindow(caption);
    ASSERT_NE(question, nullptr) << c.name << " is asked about";
    EXPECT_NE(TextOf(GetDlgItem(question, IDC_REPLACE_TEXT)).find(kov::ToWide(c.name)), std::wstring::npos)
        << c.name;
    if (c.button) {
      SendMessageW(GetDlgItem(question, c.button), BM_CLICK, 0, 0);
    } else {
      // Escape must be posted. The question's modal loop turns the key into a cancel only for
      // messages it takes from the queue, and a sent message would bypass that.
      PostMessageW(GetDlgItem(question, IDC_REPLACE), WM_KEYDOWN, VK_ESCAPE, 0);
    }
    // The old question must be gone before the next search, or WaitForWindow could find it again
    // by its caption.
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(question); })) << c.name;
  }
  // Apply runs on the dialog's thread, and this text shows that it has finished. Only then are the
  // stored entries compared.
  ASSERT_TRUE(WaitUntil([&] { return TextOf(run.Item(IDC_SOFT_INFO)) == ResourceText(IDS_APPLIED); }));

  for (const auto& c : cases) {
    const kov::ProcessProtectEntry* entry =
        FindStored(apps_.File(std::string(c.name) + "\\" + c.name + ".exe"));
    ASSERT_EQ(entry != nullptr, !c.marks_after.empty()) << c.name;
    if (!entry) continue;
    std::vector<int> marks;
    for (const auto& rule : entry->ApiRules) marks.push_back(rule.NtApiMark);
    EXPECT_EQ(marks, c.marks_after) << c.name;
    EXPECT_EQ(entry->IsOstrel, 1) << c.name;
  }
  ASSERT_TRUE(sink.WaitFor(1)) << "message 219 reaches the monitor service";
  EXPECT_EQ(sink.Received()[0], std::make_pair(8u, 8u));
  run.Click(IDC_CLOSE);
  EXPECT_EQ(run.Finish(), IDCANCEL);
}

// A close that arrives while the replace question is open waits until Apply
// has walked the whole list; then the dialog closes as cancelled.
TEST_F(TrustDialogTest, ACloseDuringTheReplaceQuestionWaitsForApply) {
  // Open for both cases, and used by the first to send the close message through the hub.
  kov::HubClient suite;
  ASSERT_NE(suite.Open(kov_test::ProgramFolder().c_str(), "SuiteTest.exe", nullptr), 0);
  const struct {
    const char* name;
    std::function<void(HWND dialog)> close;
  } cases[] = {
      {"hub message 100",
       [&](HWND) { EXPECT_EQ(suite.SendToProgram("KovTrustCfg.exe", 100, nullptr, 0), kov::kHubSent); }},
      {"WM_CLOSE from outside", [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }},
  };
  for (const auto& c : cases) {
    // Each case starts afresh: the registry key and the user database left by the previous round,
    // or by the fixture's first SetUp, are removed and the base SetUp builds them again.
    kov_test::DeleteRegistryTree(HKEY_CURRENT_USER, kTestKey);
    ASSERT_TRUE(DeleteFileA(folders_.DataFile("VnUser.db").c_str()));
    TrustTest::SetUp();
    std::string support;
    std::vector<std::string> paths;
    // Three stored entries with differing marks, so Apply has questions left when the close
    // arrives at the first one.
    for (int i = 0; i < 3; ++i) {
      std::string name = "Asked" + std::to_string(i);
      std::string folder = Install(name, {"a.exe"});
      Store(LibraryEntry(folder + "a.exe", {1}));
      paths.push_back(folder + "a.exe");
      support += SoftXml(name, i + 1, 1, {{"a.exe", {7, 8}}});
    }
    WriteCatalogue(CatalogueXml(1, support.c_str()));

    DialogRun run(Folders(), nullptr);
    ASSERT_NE(run.Window(), nullptr) << c.name;
    for (int i = 0; i < 3; ++i) run.Check("Asked" + std::to_string(i), true);
    run.PostClick(IDC_APPLY);
    HWND question = run.WaitForWindow(ResourceText(IDS_REPLACE_CAPTION));
    ASSERT_NE(question, nullptr) << c.name;
    c.close(run.Window());
    // The close is handled on the dialog's thread at its own time. Waiting for ClosePending()
    // makes sure it has arrived before the question is answered; otherwise the test could pass
    // without the overlap.
    ASSERT_TRUE(WaitUntil([&] { return run.Dialog() && run.Dialog()->ClosePending(); })) << c.name;
    EXPECT_TRUE(IsWindow(question)) << c.name << ": the question stays";
    EXPECT_EQ(run.List().Count(), 3) << c.name << ": the list is still there";
    // Replace for the first, then the question comes again for the next ones.
    SendMessageW(GetDlgItem(question, IDC_REPLACE), BM_CLICK, 0, 0);
    question = run.WaitForWindow(ResourceText(IDS_REPLACE_CAPTION));
    ASSERT_NE(question, nullptr) << c.name << ": Apply goes on after the close arrived";
    // Replace all answers for the second and third software together, so no further question has
    // to be awaited.
    SendMessageW(GetDlgItem(question, IDC_REPLACE_ALL), BM_CLICK, 0, 0);
    EXPECT_EQ(run.Finish(), IDCANCEL) << c.name << ": closed as cancelled once Apply returned";
    // The thread has ended, so the store is final. Had Apply stopped at the close, the later
    // entries would still hold mark 1 instead of 7 and 8.
    for (const std::string& path : paths) {
      const kov::ProcessProtectEntry* entry = FindStored(path);
      ASSERT_NE(entry, nullptr) << c.name << ": " << path;
      std::vector<int> marks;
      for (const auto& rule : entry->ApiRules) marks.push_back(rule.NtApiMark);
      EXPECT_EQ(marks, (std::vector<int>{7, 8})) << c.name << ": " << path;
    }
  }
}

// A catalogue that cannot be read: the dialog says so, offers nothing that
// writes, and closing it leaves every stored entry.
TEST_F(TrustDialogTest, ACatalogueThatCannotBeReadLeavesTheDialogReadOnly) {
  std::string folder = Install("Stored", {"s.exe"});
  Store(LibraryEntry(folder + "s.exe", {1}));
  // This entry belongs to no software in the catalogue, which makes it the one a cleanup would
  // remove.
  Store(LibraryEntry(apps_.File("Other\\o.exe"), {2}));
  const size_t before = Stored().size();
  const std::string whole = CatalogueXml(1, SoftXml("Stored", 1, 1, {{"s.exe", {1}}}).c_str());
  // Dropping the last 20 characters cuts into the closing tags, so the XML is no longer well
  // formed.
  WriteCatalogue(whole.substr(0, whole.size() - 20));

  DialogRun run(Folders(), nullptr);
  ASSERT_NE(run.Window(), nullptr);
  EXPECT_EQ(TextOf(run.Item(IDC_INTRO)), ResourceText(IDS_CATALOGUE_FAILED));
  EXPECT_FALSE(IsWindowEnabled(run.Item(IDC_APPLY)));
  EXPECT_FALSE(IsWindowEnabled(run.Item(IDC_CHANGE_PATH)));
  // The command goes straight to the dialog, past the disabled button, so the handler itself must
  // refuse to apply.
  SendMessageW(run.Window(), WM_COMMAND, IDOK, 0);  // Enter: Apply
  run.Click(IDC_CLOSE);
  EXPECT_EQ(run.Finish(), IDCANCEL);
  EXPECT_EQ(Stored().size(), before) << "nothing was cleaned up";
  EXPECT_NE(FindStored(folder + "s.exe"), nullptr);
  // The default of -1 comes back, so no catalogue version was recorded for a catalogue that failed
  // to load.
  EXPECT_EQ(GetPrivateProfileIntA("RuleVersion", "VerNo", -1, DefApps().c_str()), -1);
}

TEST_F(TrustDialogTest, ChangePathChecksTheChosenFolder) {
  std::string folder = Install("Editor", {"editor.exe"});
  kov_test::TempDir elsewhere;
  std::string moved = elsewhere.File("Moved");
  CreateDirectoryA(moved.c_str(), nullptr);
  ASSERT_TRUE(kov_test::WriteFileText(moved + "\\editor.exe", "MZ"));
  std::string empty = elsewhere.File("Empty");
  CreateDirectoryA(empty.c_str(), nullptr);
  WriteCatalogue(CatalogueXml(1, SoftXml("Editor", 7, 3, {{"editor.exe", {1}}}).c_str(), "",
                              "<K Id=\"3\" KindNameId=\"0\" KindName=\"Office\"/>"));

  // The chooser captures both by reference and runs on the dialog's thread. They are declared
  // before `run` so that they outlive it, and are changed only before the click that leads to the
  // chooser.
  std::wstring choice;
  bool cancel = false;
  DialogRun run(Folders(), [&](HWND, const std::wstring&, std::wstring* out) {
    *out = choice;
    return !cancel;
  });
  ASSERT_NE(run.Window(), nullptr);
  const std::wstring not_here = ResourceText(IDS_NOT_IN_FOLDER);
  // Takes the resource text up to its %s and puts the software's name there, which gives the whole
  // message expected in the box.
  const std::wstring complaint = not_here.substr(0, not_here.find(L"%s")) + L"Editor";
  // The cases share one dialog, so each starts from the folder the last one left. Only the final
  // case moves the software; the earlier ones must leave column 2 as it was.
  const struct {
    const char* name;
    bool cancel;
    std::string chosen;
    std::wstring message;  // empty: no message box
    std::string column;    // column 2 afterwards
  } cases[] = {
      {"cancelled", true, "", L"", folder},
      {"nothing chosen", false, "", complaint, folder},
      {"the same folder in other case, without backslash", false, folder.substr(0, folder.size() - 1), L"",
       folder},
      {"network folder", false, "\\\\server\\share", ResourceText(IDS_NO_NETWORK_PATH), folder},
      {"folder without the program", false, empty, complaint, folder},
      {"missing folder", false, elsewhere.File("Nowhere"), complaint, folder},
      {"the right folder, with forward slashes", false, elsewhere.Path() + "/Moved", L"", moved + "\\"},
  };
  // Copied by value because CharUpperA changes the case's folder in place.
  for (auto c : cases) {
    cancel = c.cancel;
    if (c.name == std::string("the same folder in other case, without backslash")) CharUpperA(&c.chosen[0]);
    choice = kov::ToWide(c.chosen);
    run.Select("Editor");
    if (c.message.empty()) {
      run.Click(IDC_CHANGE_PATH);
    } else {
      // A message box blocks the handler until it is answered, so the click is posted here and
      // sent only when no box is expected.
      run.PostClick(IDC_CHANGE_PATH);
      HWND box = run.WaitForWindow(L"Editor");
      ASSERT_NE(box, nullptr) << c.name;
      // 0xFFFF is the control id of the text in a standard message box.
      EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), c.message) << c.name;
      SendMessageW(box, WM_COMMAND, IDOK, 0);
      // Successive boxes have the same title, so this one must be gone before the next case
      // searches.
      ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); })) << c.name;
    }
    EXPECT_EQ(kov::FromWide(run.List().ItemText(run.RowOf("Editor"), 2)), c.column) << c.name;
  }
  // The key joins the kind and the software's id in three digits: kind 3 and id 7 give 3007. The
  // folder is recorded with backslashes and a closing one, although it was chosen as "/Moved".
  char recorded[MAX_PATH] = {};
  GetPrivateProfileStringA("SOFTID", "3007", "", recorded, MAX_PATH, HostFile("KnownAppsUser.ini").c_str());
  EXPECT_EQ(std::string(recorded), moved + "\\") << "kind 3, software 7";
}

TEST_F(TrustDialogTest, SecondShowDialogBringsTheOpenDialogForwardAndTheHubClosesIt) {
  WriteCatalogue(CatalogueXml(1, SoftXml("Absent", 1, 1, {{"absent.exe", {1}}}).c_str()));
  DialogRun run(Folders(), nullptr);
  HWND window = run.Window();
  ASSERT_NE(window, nullptr);
  // Minimised first, so that the later IsIconic check proves ShowDialog restored the window.
  SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(IsIconic(window));

  kov::ScopedLibrary library(LoadLibraryA("KovTrust.dll"));
  ASSERT_TRUE(library);
  // The export is called through a hand-written type, so its calling convention and signature must
  // match the library's.
  auto show = reinterpret_cast<int(__stdcall*)()>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), "ShowDialog")));
  ASSERT_NE(show, nullptr);
  // The call runs on the test thread. It has to return while the first dialog is open; a second
  // modal dialog would block the test here.
  EXPECT_EQ(show(), 0);
  EXPECT_FALSE(IsIconic(window)) << "the open dialog is restored";
  EXPECT_EQ(kov::trust::DialogInstance::FindMarked(), window);

  // The suite closes the dialog through the hub: message 100 to its host's name.
  kov::HubClient suite;
  ASSERT_NE(suite.Open(kov_test::ProgramFolder().c_str(), "SuiteTest.exe", nullptr), 0);
  EXPECT_EQ(suite.SendToProgram("KovTrustCfg.exe", 100, nullptr, 0), kov::kHubSent);
  EXPECT_EQ(run.Finish(), IDCANCEL);
  // Finish() has waited for the thread, so the window is gone and no marked dialog may be found.
  EXPECT_EQ(kov::trust::DialogInstance::FindMarked(), nullptr);
}

TEST_F(TrustTest, InitTakesTheLanguageServiceOfTheCommonLibrary) {
  // No kinds are passed, so kind 1 and its name come from CatalogueXml's default.
  WriteCatalogue(CatalogueXml(1, SoftXml("Absent", 1, 1, {{"absent.exe", {1}}}).c_str()));
  kov::ScopedLibrary common(LoadLibraryA("VnCommon.dll"));
  ASSERT_TRUE(common) << "VnCommon.dll is built beside the tests";
  auto get = reinterpret_cast<kov::GetDLLObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(common.Get(), "GetDLLObject")));
  ASSERT_NE(get, nullptr);
  auto* service =
      static_cast<kov::ILanguageService*>(kov::StepBackObject(get(kov::kLanguageServiceObject, 0)));
  ASSERT_NE(service, nullptr);

  auto list = NewList();
  ASSERT_EQ(list->Init(1), 0);
  // Windows loads a DLL once per process, so Init and this test reach the same module, and equal
  // pointers show that Init took its service from there.
  EXPECT_EQ(kov::trust::LibraryLanguage(), service);
  EXPECT_EQ(service->SelectedBlock(), kov::trust::kTrustTextBlock) << "the library's block after loading";
  EXPECT_EQ(list->Kinds().at(1).KindName, "Browser") << "no text for the kind: the catalogue's name";
}

// The software list's sorting, on a list view of the test thread.
TEST(SortListViewTest, HeaderClicksSortRowsWithTheirImagesChecksAndData) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  // The window is never shown and needs no message loop, because messages sent to a window of the
  // same thread are handled directly.
  HWND window = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 400, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  kov::trust::SortListView list;
  list.Subclass(window);
  list.SetExtendedStyle(LVS_EX_CHECKBOXES);
  for (int column = 0; column < 3; ++column) list.AddColumn(column, L"c" + std::to_wstring(column), 80);
  const struct {
    const wchar_t* name;
    const wchar_t* folder;
    bool checked;
  } rows[] = {{L"delta", L"b", true},
              {L"alpha", L"d", false},
              {L"Charlie", L"a", true},
              {L"bravo", L"c", false},
              {L"echo", L"e", true}};
  // Row i gets data 100 + i and image i. After sorting, these show which original row moved where,
  // independently of its texts.
  for (int i = 0; i < 5; ++i) {
    list.AddItem(i, L"", 100 + i, i);
    list.SetItemText(i, 1, rows[i].name);
    list.SetItemText(i, 2, rows[i].folder);
    list.SetChecked(i, rows[i].checked);
  }
  // By name, the ordinal order is Charlie, alpha, bravo, delta, echo, which are rows 2, 1, 3, 0,
  // 4. By folder, a to e are rows 2, 0, 3, 1, 4. Each click starts from the order the previous one
  // left.
  const struct {
    int click;
    bool ascending;
    std::vector<int> order;  // original row numbers, top to bottom
  } clicks[] = {
      {1, true, {2, 1, 3, 0, 4}},   // ordinal: upper case first
      {1, false, {4, 0, 3, 1, 2}},  // the same column again toggles
      {2, true, {2, 0, 3, 1, 4}},   // another column starts ascending
      {7, true, {2, 0, 3, 1, 4}},   // no such column: nothing happens
  };
  for (const auto& c : clicks) {
    list.ColumnClicked(c.click);
    EXPECT_EQ(list.Ascending(), c.ascending) << "click on " << c.click;
    for (int row = 0; row < 5; ++row) {
      const int original = c.order[static_cast<size_t>(row)];
      const auto& expected = rows[original];
      EXPECT_EQ(list.ItemText(row, 1), expected.name) << "click on " << c.click << ", row " << row;
      EXPECT_EQ(list.ItemText(row, 2), expected.folder) << "row " << row;
      EXPECT_EQ(list.Data(row), 100 + original) << "row " << row;
      EXPECT_EQ(list.IsChecked(row), expected.checked) << "row " << row;
      LVITEMW item = {};
      // The image is read through the raw message, and only the fields named in the mask are
      // filled in.
      item.mask = LVIF_IMAGE;
      item.iItem = row;
      list.Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      EXPECT_EQ(item.iImage, original) << "row " << row;
    }
  }
  // Detached while the window still exists, so that the list object no longer handles it when it
  // is destroyed.
  list.Detach();
  DestroyWindow(window);
}

}  // namespace
}  // namespace trust_test
