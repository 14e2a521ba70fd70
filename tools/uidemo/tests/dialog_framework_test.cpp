// The dialog framework on its own, with a dialog and a string table of this
// test program: modal and modeless runs from the resource, control wrappers,
// buttons pressed by messages, strings with and without a language service,
// and the message box with the application title answered from another thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework_test_resource.h"
#include "kov/ui/controls.h"
#include "kov/ui/dialog.h"
#include "kov/ui/language_part.h"
#include "kov/ui/message_box.h"
#include "kov/ui/strings.h"
#include "kov/win_handles.h"
#include "kov_test/thread_window.h"

namespace {

constexpr DWORD kWaitMs = 20000;  // generous: everything normally takes milliseconds
// The one block in which the fake service has texts. kBlock + 1 serves as a block it does not
// know.
constexpr unsigned kBlock = 7;
const wchar_t kTitle[] = L"框架测试程序";
// The order matters: the index in this array is the selection the tests set and read, so 2 is the
// last level.
const wchar_t* const kLevels[] = {L"低", L"中", L"高"};

// A language service that knows a few texts of one block.
class FakeLanguageService : public kov::ILanguageService {
 public:
  // The texts are keyed by id alone; the block is checked separately in GetTextW.
  explicit FakeLanguageService(std::map<unsigned, std::wstring> texts) : texts_(std::move(texts)) {}
  int __stdcall Start(int) override { return 1; }
  int __stdcall SetLanguageFolder(const char*) override { return 1; }
  int __stdcall Refresh() override { return 0; }
  void __stdcall SelectBlock(unsigned block) override { block_ = block; }
  unsigned __stdcall SelectedBlock() override { return block_; }
  int __stdcall GetTextW(unsigned block, unsigned id, wchar_t* out, int size) override {
    auto found = texts_.find(id);
    // The text must fit with its terminator, so 10 characters need a size of at least 11. An
    // unknown block or id and a buffer that is too small all give 0.
    if (block != kBlock || found == texts_.end() || static_cast<int>(found->second.size()) >= size) return 0;
    found->second.copy(out, found->second.size());
    // copy() does not write a terminator.
    out[found->second.size()] = L'\0';
    return static_cast<int>(found->second.size());
  }
  int __stdcall GetTextA(unsigned, unsigned, char*, int) override { return 0; }
  // Ends in GetTextA, which has no texts, so this fake gives text through GetTextW alone.
  int __stdcall GetString(unsigned id, char* out, int size) override {
    return GetTextA(block_, id, out, size);
  }
  int __stdcall TranslateDialog(HWND) override { return 0; }
  void __stdcall SetCodePage(unsigned) override {}
  unsigned __stdcall CodePage() override { return 0; }
  unsigned __stdcall DefaultCodePage() override { return 0; }
  int __stdcall LanguageId() override { return -1; }
  int __stdcall GetLanguageCode(char*, int) override { return 0; }
  int __stdcall GetHelpFolder(char*, int) override { return 0; }
  int __stdcall GetLanguageName(char*, int) override { return 0; }

 private:
  std::map<unsigned, std::wstring> texts_;
  unsigned block_ = 0;
};

std::wstring TextOf(HWND window) { return kov::ui::Window(window).Text(); }

// The values of the dialog's controls, as the dialog reads them.
struct Values {
  std::wstring name;
  bool enabled = false;
  int level = -1;
};

class TestDialog : public kov::ui::Dialog {
 public:
  Values applied;  // read by Apply and OK
  int applies = 0;
  UINT ask_type = MB_OK;
  std::vector<int> answers;  // of the message boxes of Ask

 protected:
  // Selects the first level, so that a dialog nobody touched reads as level 0 and not as "no
  // selection".
  bool OnInit() override {
    kov::ui::ComboBox levels(Item(IDC_LEVEL));
    for (const wchar_t* level : kLevels) levels.Add(level);
    levels.Select(0);
    return true;
  }
  // Returning true marks the press as handled. OK is not claimed here and reaches OnOk through the
  // framework.
  bool OnButtonClicked(int id, HWND control) override {
    if (id == IDC_APPLY) {
      applied = Read();
      ++applies;
      return true;
    }
    if (id == IDC_ASK) {
      // Owned by the button: the box must still belong to (and disable) the dialog.
      answers.push_back(kov::ui::ShowMessageBox(control, kov::ui::LoadText(IDS_BOTH, nullptr, 0), ask_type));
      return true;
    }
    return false;
  }
  void OnOk() override {
    applied = Read();
    // The offset of 100 keeps the result apart from the standard button ids: level 2 ends the
    // dialog with 102, which a plain IDOK could not be mistaken for.
    End(100 + applied.level);
  }

 private:
  // The order of the values must follow the order of the members of Values.
  Values Read() const {
    return {kov::ui::Edit(Item(IDC_NAME)).Text(), kov::ui::CheckBox(Item(IDC_ENABLE)).IsChecked(),
            kov::ui::ComboBox(Item(IDC_LEVEL)).Selection()};
  }
};

struct TextSearch {
  std::wstring text;
  bool found = false;
};

BOOL CALLBACK MatchChildText(HWND child, LPARAM context) {
  auto* search = reinterpret_cast<TextSearch*>(context);
  search->found = TextOf(child) == search->text;
  // Returning FALSE stops the enumeration at the first match. Going on would let the next child
  // overwrite the hit.
  return !search->found;
}

bool HasChildWithText(HWND window, const std::wstring& text) {
  // found stays false if the window has no children, as the callback is then not called.
  TextSearch search{text};
  ::EnumChildWindows(window, MatchChildText, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST(DialogFramework, StringsComeFromTheTableUnlessTheLanguageServiceHasThem) {
  FakeLanguageService service({{IDS_BOTH, L"Text of the language file"}, {IDS_SERVICE_ONLY, L"Only there"}});
  // 350 characters in all, so a loader that reads into a buffer of 256 would return a shortened
  // text.
  const std::wstring long_text = std::wstring(150, L'长') + std::wstring(200, L'x');
  const struct {
    const char* name;
    UINT id;
    kov::ILanguageService* service;
    unsigned block;
    std::wstring expected;
  } cases[] = {
      {"table only, no service", IDS_RESOURCE_ONLY, nullptr, kBlock, L"只在字符串表中"},
      {"table only, service without it", IDS_RESOURCE_ONLY, &service, kBlock, L"只在字符串表中"},
      {"both, no service", IDS_BOTH, nullptr, kBlock, L"字符串表的文字"},
      {"both: the service's text wins", IDS_BOTH, &service, kBlock, L"Text of the language file"},
      {"both, service asked in another block", IDS_BOTH, &service, kBlock + 1, L"字符串表的文字"},
      {"service only", IDS_SERVICE_ONLY, &service, kBlock, L"Only there"},
      {"neither", IDS_NEITHER, &service, kBlock, L""},
      {"longer than any fixed buffer", IDS_LONG, nullptr, kBlock, long_text},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, kov::ui::LoadText(c.id, c.service, c.block)) << c.name;
  }
  EXPECT_EQ(L"字符串表的文字", kov::ui::LoadResourceString(IDS_BOTH, ::GetModuleHandleW(nullptr)));
  // kernel32.dll is loaded in every Win32 process, so this passes a real module handle and not
  // null.
  EXPECT_EQ(L"", kov::ui::LoadResourceString(IDS_BOTH, ::GetModuleHandleW(L"kernel32.dll")))
      << "another module's table";
  // Without a service, the dialog's language part must fall back to the string table as well.
  kov::ui::LanguagePart without_service;
  EXPECT_EQ(L"字符串表的文字", without_service.LoadText(IDS_BOTH));
}

TEST(DialogFramework, ModelessDialogSetsAndReadsItsControls) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_FRAMEWORK_TEST, nullptr));
  ASSERT_TRUE(::IsWindow(dialog.Handle()));
  EXPECT_FALSE(dialog.IsModal());
  EXPECT_EQ(L"框架测试", dialog.Text()) << "caption of the UTF-8 resource";
  // The three entries come from OnInit, which must have run by the time Create returns.
  EXPECT_EQ(3, kov::ui::ComboBox(dialog.Item(IDC_LEVEL)).Count());

  kov::ui::Edit(dialog.Item(IDC_NAME)).SetText(L"名字");
  kov::ui::CheckBox(dialog.Item(IDC_ENABLE)).SetChecked(true);
  kov::ui::ComboBox(dialog.Item(IDC_LEVEL)).Select(2);
  // The checks that follow need the press to be handled before ClickItem returns, since this
  // thread runs no message loop in between.
  dialog.ClickItem(IDC_APPLY);
  EXPECT_EQ(1, dialog.applies);
  EXPECT_EQ(L"名字", dialog.applied.name);
  EXPECT_TRUE(dialog.applied.enabled);
  EXPECT_EQ(2, dialog.applied.level);

  // Keeps the handle, because the dialog object gives null once its window is destroyed.
  HWND window = dialog.Handle();
  dialog.ClickItem(IDOK);
  EXPECT_FALSE(::IsWindow(window)) << "OK destroys a modeless dialog";
  EXPECT_EQ(nullptr, dialog.Handle());

  EXPECT_FALSE(dialog.Create(9999, nullptr)) << "no such template";
  {
    // The inner scope ends the object while its window is still open.
    TestDialog outlived;
    ASSERT_TRUE(outlived.Create(IDD_FRAMEWORK_TEST, nullptr));
    window = outlived.Handle();
  }
  EXPECT_FALSE(::IsWindow(window)) << "the object's end destroys its modeless window";
}

// Shared by two threads: the test creates the object, and Main runs the dialog on another thread.
// The initial -99 differs from both the -1 of a failed start and the 102 expected at the end.
struct ModalRun {
  TestDialog dialog;
  INT_PTR result = -99;
  static DWORD WINAPI Main(void* self) {
    auto* run = static_cast<ModalRun*>(self);
    run->result = run->dialog.DoModal(IDD_FRAMEWORK_TEST, nullptr);
    return 0;
  }
};

TEST(DialogFramework, ModalDialogDrivenByMessagesFromAnotherThread) {
  kov::ui::SetApplicationTitle(kTitle);
  ModalRun run;
  DWORD thread_id = 0;
  kov::ScopedHandle thread(::CreateThread(nullptr, 0, ModalRun::Main, &run, 0, &thread_id));
  ASSERT_TRUE(thread);
  // The predicate accepts any window, as the dialog is the first one this thread shows.
  HWND dialog = kov_test::WaitForThreadWindow(thread_id, thread.Get(), [](HWND) { return true; });
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ(L"框架测试", TextOf(dialog));

  kov::ui::Edit(::GetDlgItem(dialog, IDC_NAME)).SetText(L"abc");
  kov::ui::CheckBox(::GetDlgItem(dialog, IDC_ENABLE)).SetChecked(true);
  kov::ui::ComboBox(::GetDlgItem(dialog, IDC_LEVEL)).Select(1);
  kov::ui::Button(::GetDlgItem(dialog, IDC_APPLY)).Click();
  // Read straight after the click, which works only if Click returns after the dialog's thread has
  // handled the press.
  EXPECT_EQ(1, run.dialog.applies);
  EXPECT_EQ(L"abc", run.dialog.applied.name);

  // Each box: posted press of Ask, the box found by its owner, checked and answered.
  const struct {
    UINT type;
    int answer;
  } boxes[] = {
      {MB_OK, IDOK}, {MB_YESNO | MB_ICONQUESTION, IDNO}, {MB_YESNOCANCEL | MB_ICONWARNING, IDCANCEL}};
  for (const auto& b : boxes) {
    // The press is posted and not sent, because the handler does not return until its message box
    // is answered, and this thread is the one that answers it.
    run.dialog.ask_type = b.type;  // read by the dialog thread only after the post below
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_ASK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDC_ASK)));
    // TestDialog passes the button as the owner, but the box is searched for by the dialog as its
    // owner, which checks that the framework moves from a child control to its top-level window.
    HWND box = kov_test::WaitForThreadWindow(thread_id, thread.Get(),
                                   [dialog](HWND w) { return ::GetWindow(w, GW_OWNER) == dialog; });
    ASSERT_NE(nullptr, box) << "type " << b.type;
    EXPECT_EQ(kTitle, TextOf(box)) << "type " << b.type;
    EXPECT_TRUE(HasChildWithText(box, L"字符串表的文字")) << "type " << b.type;
    EXPECT_FALSE(::IsWindowEnabled(dialog)) << "the box is modal to its dialog, type " << b.type;
    HWND button = ::GetDlgItem(box, b.answer);
    ASSERT_NE(nullptr, button) << "type " << b.type;
    ::SendMessageW(button, BM_CLICK, 0, 0);
    // Waits in steps of 10 ms until the box is gone. Waiting on the thread's handle also returns
    // at once if the dialog's thread has ended.
    for (DWORD waited = 0; ::IsWindow(box) && waited < kWaitMs; waited += 10) {
      ::WaitForSingleObject(thread.Get(), 10);
    }
    EXPECT_FALSE(::IsWindow(box)) << "type " << b.type;
  }

  // Changed after Apply read level 1, so the result 102 proves that OK reads the controls again.
  kov::ui::ComboBox(::GetDlgItem(dialog, IDC_LEVEL)).Select(2);
  ::SendMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  // The result and the answers are examined after the thread has ended, when nothing writes to
  // them any more.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread.Get(), kWaitMs));
  EXPECT_EQ(102, run.result) << "OK ends the run with the level read at the time";
  EXPECT_TRUE(run.dialog.applied.enabled);
  // One answer per box, in the order of the table above.
  EXPECT_EQ((std::vector<int>{IDOK, IDNO, IDCANCEL}), run.dialog.answers);
  EXPECT_EQ(-1, TestDialog().DoModal(9999, nullptr)) << "no such template";
  // The title is shared by the threads of the process, so it is cleared for the tests that follow.
  kov::ui::SetApplicationTitle(L"");
}

}  // namespace
