// The mail port dialog run modally on a thread of its own and driven by
// messages from the test thread, over a fresh VnUser.db read and written
// through the real KovPolicy.dll. Triggers in the test database record every
// write to table MailPort, so a test sees which statements OK ran; a hub
// client joined as the monitor service receives the broadcasts.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editable_list_view.h"
#include "fixture_db.h"
#include "kov/commhub.h"
#include "kov/debug_log.h"
#include "kov/hub_client.h"
#include "kov/user_rule_store_api.h"
#include "kov/win_handles.h"
#include "kov_test/rules_changed_sink.h"
#include "kov_test/temp_dir.h"
#include "kov_test/thread_window.h"
#include "mail_port_dialog.h"
#include "mail_port_resource.h"

const kov::LogProfile kov::kLogProfile = kov::kKovPanelLogProfile;

namespace {

using kov::panel::Cell;
using kov::panel::kCellChooserId;
using kov::panel::kCellEditorId;
using kov::panel::kEndEditMessage;
using kov::panel::kStartEditMessage;

const wchar_t kInvalid[] = L"无效端口号";
const wchar_t kAlreadySet[] = L"此端口已设置";

// Rows of the test database: (port, protocol, active), and the triggers that
// log every write into table Writes as "insert 25", "update 110", ...
const char kWriteLog[] =
    "create table Writes (n integer primary key autoincrement, what text);"
    "create trigger LogInsert after insert on MailPort begin "
    "insert into Writes (what) values ('insert ' || new.Port); end;"
    "create trigger LogUpdate after update on MailPort begin "
    "insert into Writes (what) values ('update ' || new.Port); end;"
    "create trigger LogDelete after delete on MailPort begin "
    "insert into Writes (what) values ('delete ' || old.Port); end;";

// The monitor service's side of the hub: keeps every message 219.
using MonitorSink = kov_test::RulesChangedSink;

std::wstring TextOf(HWND window) { return kov::ui::Window(window).Text(); }

// The text of a message box's message (its static control).
std::wstring BoxMessage(HWND box) {
  HWND label = ::GetDlgItem(box, 0xFFFF);
  return label ? TextOf(label) : L"";
}

// The dialog on a thread of its own, over an opened user store.
class PortDialogRun {
 public:
  PortDialogRun(kov::UserRuleStore* store, const kov::HubClient* hub) : dialog_(store, hub) {
    thread_.Reset(::CreateThread(nullptr, 0, &PortDialogRun::Main, this, 0, &thread_id_));
    window_ = kov_test::WaitForThreadWindow(thread_id_, thread_.Get(),
                                            [](HWND w) { return TextOf(w) == L"端口设置"; });
  }
  ~PortDialogRun() {
    if (window_ && ::IsWindow(window_)) ::PostMessageW(window_, WM_COMMAND, IDCANCEL, 0);
    ::WaitForSingleObject(thread_.Get(), 20000);
  }

  HWND Window() const { return window_; }
  HWND List() const { return ::GetDlgItem(window_, IDC_PORT_LIST); }
  kov::ui::ListView ListView() const { return kov::ui::ListView(List()); }
  HWND Editor() const { return ::GetDlgItem(List(), kCellEditorId); }
  HWND Chooser() const { return ::GetDlgItem(List(), kCellChooserId); }

  // Presses a button and waits until the dialog handled it.
  void Press(int id) const { ::SendMessageW(::GetDlgItem(window_, id), BM_CLICK, 0, 0); }
  // Ends the dialog with `id` and returns its result.
  INT_PTR Close(int id) {
    ::PostMessageW(::GetDlgItem(window_, id), BM_CLICK, 0, 0);
    ::WaitForSingleObject(thread_.Get(), 20000);
    return result_;
  }

  // Sends `message` to `target` from a helper thread; when the dialog shows a
  // message box meanwhile, its message is returned and `answer` pressed.
  std::wstring SendAnswering(HWND target, UINT message, WPARAM w, LPARAM l, int answer) {
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread sender([&] {
      ::SendMessageW(target, message, w, l);
      ::SetEvent(done);
    });
    HWND self = window_;
    HANDLE waits[2] = {done, thread_.Get()};
    std::wstring shown;
    // Either the send returns (no box) or a box appears first.
    HWND box = nullptr;
    for (int round = 0; round < 400 && !box; ++round) {
      if (::WaitForMultipleObjects(2, waits, FALSE, 50) != WAIT_TIMEOUT) break;
      box = kov_test::WaitForThreadWindow(
          thread_id_, thread_.Get(), [self](HWND w) { return w != self && TextOf(w) == L"提示"; }, 10);
    }
    if (box) {
      shown = BoxMessage(box);
      ::PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
    }
    sender.join();
    ::CloseHandle(done);
    return shown;
  }

  // Types `text` into the port cell of `row` and accepts it.
  std::wstring TypePort(int row, const std::wstring& text, int answer = IDCANCEL) {
    if (!::SendMessageW(List(), kStartEditMessage, static_cast<WPARAM>(row), 1)) return L"<no edit>";
    ::SetWindowTextW(Editor(), text.c_str());
    return SendAnswering(List(), kEndEditMessage, 1, 0, answer);
  }
  void ChooseProtocol(int row, int choice) const {
    ::SendMessageW(List(), kStartEditMessage, static_cast<WPARAM>(row), 2);
    ::SendMessageW(Chooser(), CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
    ::SendMessageW(List(), kEndEditMessage, 1, 0);
  }
  void SelectOnly(int row) const {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED;
    ::SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    ::SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
  // "port protocol on|off" of every row, in list order.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    kov::ui::ListView list = ListView();
    for (int row = 0; row < list.Count(); ++row) {
      std::wstring text = list.ItemText(row, 1) + L" " + list.ItemText(row, 2);
      rows.push_back(std::string(text.begin(), text.end()) + (list.IsChecked(row) ? " on" : " off"));
    }
    return rows;
  }

 private:
  static DWORD WINAPI Main(void* self) {
    auto* run = static_cast<PortDialogRun*>(self);
    run->result_ = run->dialog_.Run(nullptr);
    return 0;
  }

  kov::panel::CPortSetDlg dialog_;
  kov::ScopedHandle thread_;
  DWORD thread_id_ = 0;
  HWND window_ = nullptr;
  INT_PTR result_ = -99;
};

class MailPortDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(monitor_.Open(kov_test::ProgramFolder().c_str(), "KovGuardD.exe", &sink_), 0);
    ASSERT_NE(panel_hub_.Open(kov_test::ProgramFolder().c_str(), "KovPanel.exe", nullptr), 0);
    library_.Reset(::LoadLibraryA("KovPolicy.dll"));
    ASSERT_TRUE(library_);
    auto create = reinterpret_cast<kov::CreateKovPolicyInterfaceProc>(
        reinterpret_cast<void*>(::GetProcAddress(library_.Get(), "CreateKovPolicyInterface")));
    ASSERT_NE(create, nullptr);
    store_ = static_cast<kov::UserRuleStore*>(create(kov::kUserRuleStoreType));
    ASSERT_NE(store_, nullptr);
  }
  void TearDown() override {
    if (store_) {
      store_->CloseDatabase();
      store_->Release();
    }
  }

  // A fresh database with `rows_sql` and then the write log, opened by the store.
  void FreshDatabase(const std::string& rows_sql) {
    store_->CloseDatabase();
    ASSERT_TRUE(kov_test::MakeUserDatabase(Database(), rows_sql + kWriteLog));
    ASSERT_EQ(store_->OpenDatabase(), 1);
  }
  std::string Database() const { return folders_.DataFile("VnUser.db"); }
  // The writes since the database was made, joined with ", ".
  std::string Writes() const {
    return kov_test::QueryText(Database(),
                               "select coalesce(group_concat(what, ', '), '') from "
                               "(select what from Writes order by n);");
  }
  // The stored ports through the store: "port protocol active" each.
  std::string Stored() const {
    kov::RecordList<kov::MailPortRecord> records;
    if (store_->EnumMailPorts(&records) != 1) return "<enum failed>";
    std::string text;
    for (const auto& r : records)
      text += (text.empty() ? "" : ", ") + std::to_string(r.Port) + " " + std::to_string(r.Protocol) + " " +
              std::to_string(r.Active);
    return text;
  }

  kov_test::ProductFolders folders_;
  MonitorSink sink_;
  kov::HubClient monitor_;
  kov::HubClient panel_hub_;
  kov::ScopedLibrary library_;
  kov::UserRuleStore* store_ = nullptr;
};

const char kTwoPorts[] =
    "insert into MailPort (Port, Protocol, Active) values (110, 1, 1);"
    "insert into MailPort (Port, Protocol, Active) values (25, 2, 0);";

TEST_F(MailPortDialogTest, LoadsTheStoredPorts) {
  FreshDatabase(std::string(kTwoPorts) + "insert into MailPort (Port, Protocol, Active) values (0, 1, 1);");
  PortDialogRun run(store_, &panel_hub_);
  ASSERT_NE(run.Window(), nullptr);
  EXPECT_EQ(run.Rows(), (std::vector<std::string>{"25 SMTP off", "110 POP3 on"})) << "port 0 is not shown";
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(run.Window(), IDC_PORT_DELETE))) << "delete starts disabled";
  kov::ui::ListView list = run.ListView();
  const wchar_t* headers[] = {L"使用", L"端口", L"协议"};
  for (int column = 0; column < 3; ++column) {
    wchar_t text[32] = {};
    LVCOLUMNW info = {};
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = 32;
    list.Send(LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(std::wstring(headers[column]), text) << "column " << column;
  }
  EXPECT_EQ(IDCANCEL, run.Close(IDCANCEL));
  EXPECT_EQ("", Writes()) << "cancel writes nothing";
}

TEST_F(MailPortDialogTest, PortCheckRefusesInvalidAndRepeatedPorts) {
  const struct {
    const wchar_t* typed;
    const wchar_t* refused_with;  // null: taken
  } cases[] = {
      {L"0110", kInvalid}, {L"110", kAlreadySet}, {L"65536", kInvalid}, {L"0", kInvalid},
      {L"-5", kInvalid},   {L"12ab", kInvalid},   {L"995", nullptr},    {L"65535", nullptr},
  };
  FreshDatabase("insert into MailPort (Port, Protocol, Active) values (110, 1, 1);");
  for (const auto& c : cases) {
    std::string name(c.typed, c.typed + wcslen(c.typed));
    PortDialogRun run(store_, &panel_hub_);
    ASSERT_NE(run.Window(), nullptr) << name;
    run.Press(IDC_PORT_ADD);
    ASSERT_EQ(2, run.ListView().Count()) << name;
    EXPECT_EQ(c.refused_with ? c.refused_with : L"", run.TypePort(1, c.typed, IDCANCEL)) << name;
    EXPECT_EQ(c.refused_with ? 1 : 2, run.ListView().Count())
        << name << ": cancel in the box deletes the row";
    run.Close(IDCANCEL);
  }

  // Retry edits the cell again; a valid port then stays.
  PortDialogRun run(store_, &panel_hub_);
  run.Press(IDC_PORT_ADD);
  EXPECT_EQ(kInvalid, run.TypePort(1, L"0110", IDRETRY));
  EXPECT_TRUE(::IsWindowVisible(run.Editor())) << "the port cell is edited again";
  ::SetWindowTextW(run.Editor(), L"995");
  EXPECT_EQ(L"", run.SendAnswering(run.List(), kEndEditMessage, 1, 0, IDCANCEL));
  EXPECT_EQ(run.Rows(), (std::vector<std::string>{"110 POP3 on", "995 POP3 on"}));
  // Only the rows above count: the first row may take the port of a later one.
  EXPECT_EQ(L"", run.TypePort(0, L"995", IDCANCEL));
  run.Close(IDCANCEL);
  EXPECT_EQ("", Writes());
}

// What OK writes after the user's steps, and that it always broadcasts 0x40.
TEST_F(MailPortDialogTest, OkWritesOnlyTheDifferences) {
  using Steps = std::function<void(PortDialogRun&)>;
  const struct {
    const char* name;
    Steps steps;
    const char* writes;
    const char* stored;  // port protocol active, ascending
  } cases[] = {
      {"no change", [](PortDialogRun&) {}, "", "25 2 0, 110 1 1"},
      {"delete 110 and add it again: one update",
       [](PortDialogRun& run) {
         run.SelectOnly(1);
         run.Press(IDC_PORT_DELETE);
         run.Press(IDC_PORT_ADD);
         run.TypePort(1, L"110");
         run.ChooseProtocol(1, 1);
       },
       "update 110", "25 2 0, 110 2 1"},
      {"added row left empty is skipped",
       [](PortDialogRun& run) {
         run.Press(IDC_PORT_ADD);
         run.TypePort(2, L"");
       },
       "", "25 2 0, 110 1 1"},
      {"add again replaces the empty row",
       [](PortDialogRun& run) {
         run.Press(IDC_PORT_ADD);
         run.Press(IDC_PORT_ADD);
         run.TypePort(2, L"995");
       },
       "insert 995", "25 2 0, 110 1 1, 995 1 1"},
      {"check and protocol changes update",
       [](PortDialogRun& run) {
         run.ListView().SetChecked(0, true);
         run.ChooseProtocol(1, 1);
       },
       "update 25, update 110", "25 2 1, 110 2 1"},
      {"a change undone writes nothing",
       [](PortDialogRun& run) {
         run.ChooseProtocol(1, 1);
         run.ChooseProtocol(1, 0);
       },
       "", "25 2 0, 110 1 1"},
      {"delete a loaded port",
       [](PortDialogRun& run) {
         run.SelectOnly(0);
         run.Press(IDC_PORT_DELETE);
       },
       "delete 25", "110 1 1"},
      {"Delete key deletes every selected row",
       [](PortDialogRun& run) {
         ::SendMessageW(run.List(), WM_CHAR, 1, 0);  // Ctrl+A
         NMLVKEYDOWN key = {};
         key.hdr.hwndFrom = run.List();
         key.hdr.idFrom = IDC_PORT_LIST;
         key.hdr.code = LVN_KEYDOWN;
         key.wVKey = VK_DELETE;
         ::SendMessageW(run.Window(), WM_NOTIFY, IDC_PORT_LIST, reinterpret_cast<LPARAM>(&key));
       },
       "delete 25, delete 110", ""},
      {"a loaded port edited replaces the stored one", [](PortDialogRun& run) { run.TypePort(0, L"26"); },
       "insert 26, delete 25", "26 2 0, 110 1 1"},
      {"a refused loaded row removed by cancel is deleted",
       [](PortDialogRun& run) { run.TypePort(0, L"110", IDCANCEL); }, "delete 25", "110 1 1"},
  };
  std::size_t broadcasts = 0;
  for (const auto& c : cases) {
    FreshDatabase(kTwoPorts);
    {
      PortDialogRun run(store_, &panel_hub_);
      ASSERT_NE(run.Window(), nullptr) << c.name;
      c.steps(run);
      EXPECT_EQ(IDOK, run.Close(IDOK)) << c.name;
    }
    EXPECT_EQ(c.writes, Writes()) << c.name;
    EXPECT_EQ(c.stored, Stored()) << c.name;
    ++broadcasts;
    ASSERT_TRUE(sink_.WaitFor(broadcasts)) << c.name << ": the broadcast reaches the monitor service";
    EXPECT_EQ(broadcasts, sink_.Received().size()) << c.name;
    EXPECT_EQ(std::make_pair(0x40u, 0x40u), sink_.Received().back()) << c.name;
  }

  // Cancel after changes writes nothing and broadcasts nothing: the next OK's
  // broadcast is the only new one.
  FreshDatabase(kTwoPorts);
  {
    PortDialogRun run(store_, &panel_hub_);
    run.SelectOnly(0);
    run.Press(IDC_PORT_DELETE);
    EXPECT_EQ(IDCANCEL, run.Close(IDCANCEL));
  }
  EXPECT_EQ("", Writes());
  {
    PortDialogRun run(store_, &panel_hub_);
    run.Close(IDOK);
  }
  ASSERT_TRUE(sink_.WaitFor(broadcasts + 1));
  EXPECT_EQ(broadcasts + 1, sink_.Received().size()) << "cancel sent no broadcast";
}

// A refused port never reaches the store: Retry hands the refused text back
// for correction while the cell keeps what it held, Escape then leaves the row
// as it was, and OK writes only the rows the check takes.
TEST_F(MailPortDialogTest, RefusedPortIsNeverSaved) {
  const struct {
    const char* name;
    bool add_row;  // type into a new row, else into loaded row `row`
    int row;
    const wchar_t* typed;
    const wchar_t* refused_with;
    const wchar_t* cell_after;  // the cell's text after Retry and Escape
  } cases[] = {
      {"70000 in a new row", true, 2, L"70000", kInvalid, L""},
      {"-5 in a new row", true, 2, L"-5", kInvalid, L""},
      {"70000 over loaded 25", false, 0, L"70000", kInvalid, L"25"},
      {"131071 over loaded 110", false, 1, L"131071", kInvalid, L"110"},
      {"25 again below 25", false, 1, L"25", kAlreadySet, L"110"},
  };
  for (const auto& c : cases) {
    FreshDatabase(kTwoPorts);
    {
      PortDialogRun run(store_, &panel_hub_);
      ASSERT_NE(run.Window(), nullptr) << c.name;
      if (c.add_row) run.Press(IDC_PORT_ADD);
      EXPECT_EQ(c.refused_with, run.TypePort(c.row, c.typed, IDRETRY)) << c.name;
      EXPECT_TRUE(::IsWindowVisible(run.Editor())) << c.name << ": Retry edits the cell again";
      EXPECT_EQ(c.typed, TextOf(run.Editor())) << c.name << ": with the refused text to correct";
      EXPECT_EQ(c.cell_after, run.ListView().ItemText(c.row, 1)) << c.name << ": the cell never took it";
      ::SendMessageW(run.Editor(), WM_KEYDOWN, VK_ESCAPE, 0);
      EXPECT_EQ(c.cell_after, run.ListView().ItemText(c.row, 1)) << c.name << ": Escape keeps the old text";
      EXPECT_EQ(IDOK, run.Close(IDOK)) << c.name;
    }
    EXPECT_EQ("", Writes()) << c.name;
    EXPECT_EQ("25 2 0, 110 1 1", Stored()) << c.name;
  }

  // OK while a refused value is being edited stops: the box comes, the
  // dialog stays open and nothing is written until the user corrects it.
  const struct {
    int answer;
    const char* rows_after;  // the list once the box is answered
    const char* writes;      // of the OK that then closes the dialog
    const char* stored;
  } stops[] = {
      {IDRETRY, "25 SMTP off|110 POP3 on|", "", "25 2 0, 110 1 1"},
      {IDCANCEL, "110 POP3 on|", "delete 25", "110 1 1"},  // Cancel in the box drops the row
  };
  for (const auto& c : stops) {
    FreshDatabase(kTwoPorts);
    {
      PortDialogRun run(store_, &panel_hub_);
      ASSERT_EQ(1, ::SendMessageW(run.List(), kStartEditMessage, 0, 1));
      ::SetWindowTextW(run.Editor(), L"70000");
      EXPECT_EQ(kInvalid, run.SendAnswering(run.Window(), WM_COMMAND, IDOK, 0, c.answer)) << c.answer;
      EXPECT_TRUE(::IsWindow(run.Window())) << c.answer << ": OK stopped on the refused edit";
      EXPECT_EQ("", Writes()) << c.answer << ": nothing written yet";
      ::SendMessageW(run.Editor(), WM_KEYDOWN, VK_ESCAPE, 0);
      std::string rows;
      for (const std::string& row : run.Rows()) rows += row + "|";
      EXPECT_EQ(c.rows_after, rows) << c.answer;
      EXPECT_EQ(IDOK, run.Close(IDOK)) << c.answer;
    }
    EXPECT_EQ(c.writes, Writes()) << c.answer;
    EXPECT_EQ(c.stored, Stored()) << c.answer;
  }
}

// The list itself: Tab order, header sort, Ctrl+A and the delete button.
TEST_F(MailPortDialogTest, ListMovesEditorSortsAndSelects) {
  FreshDatabase(std::string(kTwoPorts) + "insert into MailPort (Port, Protocol, Active) values (995, 1, 0);");
  PortDialogRun run(store_, &panel_hub_);
  ASSERT_NE(run.Window(), nullptr);
  HWND list = run.List();

  ASSERT_EQ(1, ::SendMessageW(list, kStartEditMessage, 0, 1));
  EXPECT_TRUE(::IsWindowVisible(run.Editor()));
  ::SendMessageW(run.Editor(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_FALSE(::IsWindowVisible(run.Editor())) << "Tab leaves the port cell";
  EXPECT_TRUE(::IsWindowVisible(run.Chooser())) << "and opens the protocol cell's chooser";
  ::SendMessageW(run.Chooser(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_TRUE(::IsWindowVisible(run.Editor())) << "past the last column: the next row's port";
  ::SendMessageW(run.Editor(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(::IsWindowVisible(run.Editor()));
  EXPECT_EQ(0, ::SendMessageW(list, kStartEditMessage, 0, 0)) << "the check box column has no editor";

  auto click_header = [&](int column) {
    NMHEADERW click = {};
    click.hdr.hwndFrom = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    click.hdr.code = HDN_ITEMCLICKW;
    click.iItem = column;
    ::SendMessageW(list, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
  };
  auto column_texts = [&](int column) {
    std::vector<std::wstring> texts;
    for (int row = 0; row < run.ListView().Count(); ++row)
      texts.push_back(run.ListView().ItemText(row, column));
    return texts;
  };
  const struct {
    int column;
    std::vector<std::wstring> texts;  // of that column after the click
  } sorts[] = {
      {1, {L"110", L"25", L"995"}},  // compared as text
      {1, {L"995", L"25", L"110"}},  // the same column again: reversed
      {2, {L"POP3", L"POP3", L"SMTP"}}, {2, {L"SMTP", L"POP3", L"POP3"}},
      {1, {L"110", L"25", L"995"}},  // another column starts ascending
  };
  for (const auto& s : sorts) {
    click_header(s.column);
    EXPECT_EQ(s.texts, column_texts(s.column)) << "sorted by column " << s.column;
  }
  EXPECT_EQ(run.Rows(), (std::vector<std::string>{"110 POP3 on", "25 SMTP off", "995 POP3 off"}))
      << "rows keep their cells and check boxes";

  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(run.Window(), IDC_PORT_DELETE)));
  ::SendMessageW(list, WM_CHAR, 1, 0);
  EXPECT_EQ(3, ::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0)) << "Ctrl+A selects every row";
  NMITEMACTIVATE click = {};
  click.hdr.hwndFrom = list;
  click.hdr.idFrom = IDC_PORT_LIST;
  click.hdr.code = NM_CLICK;
  click.iItem = 0;
  click.iSubItem = 2;
  ::SendMessageW(run.Window(), WM_NOTIFY, IDC_PORT_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(run.Window(), IDC_PORT_DELETE))) << "a click with rows selected";
  EXPECT_TRUE(::IsWindowVisible(run.Chooser())) << "a click on a protocol cell opens the chooser";
}

TEST(EditableListView, TabOrderWrapsOverRowsAndColumns) {
  const std::vector<int> columns = {1, 2};
  const struct {
    Cell from;
    bool backward;
    Cell to;
  } cases[] = {
      {{0, 1}, false, {0, 2}}, {{0, 2}, false, {1, 1}}, {{2, 2}, false, {0, 1}}, {{1, 0}, false, {1, 1}},
      {{1, 2}, true, {1, 1}},  {{1, 1}, true, {0, 2}},  {{0, 1}, true, {2, 2}},
  };
  for (const auto& c : cases) {
    Cell to = kov::panel::NextEditableCell(c.from, 3, columns, c.backward);
    EXPECT_TRUE(to == c.to) << "from (" << c.from.row << "," << c.from.column << ")"
                            << (c.backward ? " back" : "") << ": got (" << to.row << "," << to.column << ")";
  }
  EXPECT_TRUE(kov::panel::NextEditableCell({0, 1}, 0, columns, false) == (Cell{0, 1})) << "no rows";
  EXPECT_TRUE(kov::panel::NextEditableCell({0, 1}, 3, {}, false) == (Cell{0, 1})) << "nothing editable";
}

}  // namespace
