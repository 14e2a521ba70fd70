// The UI environment inside one process: a dialog nested in another, hub
// notices that a derived dialog cannot lose, a dialog closed while a notice is
// on its way, one window per dialog object, a second run set up again, the
// skin found in firewall mode and a damaged skin file.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>

#include "framework_test_resource.h"
#include "kov/gui_manager.h"
#include "kov/library_export.h"
#include "kov/library_load.h"
#include "kov/paths.h"
#include "kov/program_folder.h"
#include "kov/ui/dialog_translation.h"
#include "kov/ui/plugin_dialog.h"
#include "kov/ui/skin_lookup.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace {

constexpr DWORD kWaitMs = 20000;  // generous: everything normally takes milliseconds
// The two blocks hold different texts for the same control id, IDC_SHARED_ID, so a dialog
// translated from the wrong block shows it. The numbers are the section names in the language
// files and the values in Language.ini.
constexpr unsigned kOuterBlock = 7100000;
constexpr unsigned kInnerBlock = 7200000;
// Lies in the WM_APP range that TestPlugin::OnMessage swallows, so that method has to test for it
// first.
constexpr UINT kMsgHoldThread = WM_APP + 0x300;

std::wstring TextOf(HWND window) {
  // Longer texts are cut to 255 characters. A null window gives an empty text.
  wchar_t text[256] = {};
  ::GetWindowTextW(window, text, 256);
  return text;
}

// GetDlgItem searches direct children only. The outer dialog's control is therefore found even
// though a nested dialog has a control with the same id.
HWND Inside(HWND dialog, int id) { return ::GetDlgItem(dialog, id); }

// The drop-down combo's own edit window (control id 1001 inside the combo).
HWND ComboEdit(HWND dialog) { return ::GetDlgItem(Inside(dialog, IDC_DROPDOWN), 1001); }

// A language service of fixed texts, by block and id.
class FixedTexts : public kov::ILanguageService {
 public:
  // Keyed by block and id together, so one object can hold texts for several dialogs.
  explicit FixedTexts(std::map<std::pair<unsigned, unsigned>, std::wstring> texts)
      : texts_(std::move(texts)) {}
  int __stdcall Start(int) override { return 1; }
  int __stdcall SetLanguageFolder(const char*) override { return 1; }
  int __stdcall Refresh() override { return 0; }
  void __stdcall SelectBlock(unsigned) override {}
  unsigned __stdcall SelectedBlock() override { return 0; }
  int __stdcall GetTextW(unsigned block, unsigned id, wchar_t* out, int size) override {
    auto found = texts_.find({block, id});
    // 0 means no text: the pair is unknown, or the text and its terminator do not fit into the
    // buffer.
    if (found == texts_.end() || static_cast<int>(found->second.size()) >= size) return 0;
    found->second.copy(out, found->second.size());
    // copy() leaves the terminator to the caller.
    out[found->second.size()] = L'\0';
    return static_cast<int>(found->second.size());
  }
  int __stdcall GetTextA(unsigned, unsigned, char*, int) override { return 0; }
  int __stdcall GetString(unsigned, char*, int) override { return 0; }
  int __stdcall TranslateDialog(HWND) override { return 0; }
  void __stdcall SetCodePage(unsigned) override {}
  unsigned __stdcall CodePage() override { return 0; }
  unsigned __stdcall DefaultCodePage() override { return 0; }
  int __stdcall LanguageId() override { return -1; }
  int __stdcall GetLanguageCode(char*, int) override { return 0; }
  int __stdcall GetHelpFolder(char*, int) override { return 0; }
  int __stdcall GetLanguageName(char*, int) override { return 0; }

 private:
  std::map<std::pair<unsigned, unsigned>, std::wstring> texts_;
};

// A plug-in dialog of this program's templates whose own OnMessage takes
// every message it can (as a careless derived dialog would), which must not
// cost it the hub's notices.
class TestPlugin : public kov::ui::PluginDialog {
 public:
  // The name is the key under which Language.ini gives the dialog's block number, as
  // TestLanguages::Choose writes it.
  TestPlugin(UINT template_id, const char* name) : PluginDialog(template_id, name) {}
  // Atomic because notices are counted on the dialog's thread and read on the test's.
  std::atomic<int> others{0};  // notices given to OnHubOther
  // Set by the dialog's thread once it is held, so a test knows that no further message is being
  // handled. Both events are manual-reset and stay set, so it does not matter whether the wait or
  // the signal comes first.
  kov::ScopedHandle holding{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  kov::ScopedHandle release{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};

  int OnHubOther(int code, const char*, int) override {
    ++others;
    // 42 for code 777 is an answer that neither a failed call (0) nor an unfinished one (-1) would
    // give.
    return code == 777 ? 42 : 0;
  }

 protected:
  bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT* result) override {
    // Must come before the general branch below, which would otherwise swallow this message too.
    if (message == kMsgHoldThread) {
      // Holds this thread until told, then closes the dialog at once.
      ::SetEvent(holding.Get());
      ::WaitForSingleObject(release.Get(), kWaitMs);
      // Closes the dialog from inside its own message handler, before the thread can take another
      // message from its queue.
      End(IDCANCEL);
      *result = 0;
      return true;
    }
    // Messages below WM_APP are left to the framework, so the window still paints, initialises and
    // closes normally.
    if (message < WM_APP) return false;
    *result = 0;
    return true;  // swallows every application message, the hub's notice too
  }
};

// The language files and blocks of these tests, installed for a product.
class TestLanguages {
 public:
  // Writes two language files with the same ids and different texts. First.lng has "One" for
  // IDC_SHARED_ID in block 7100000 and "Inner one" in block 7200000; Second.lng has "Two" and
  // "Inner two".
  TestLanguages() {
    ::CreateDirectoryA(product_.InstallFile("LANGUAGE").c_str(), nullptr);
    const struct {
      const char* file;
      const char* outer;
      const char* inner;
    } languages[] = {{"First.lng", "One", "Inner one"}, {"Second.lng", "Two", "Inner two"}};
    for (const auto& l : languages) {
      std::string text = std::string("[Info]\r\nName=") + l.file + "\r\n";
      text += "[" + std::to_string(kOuterBlock) + "]\r\n";
      // 1001 is the id of the edit window inside the combo box. Its text is there to be refused:
      // the tests expect that edit to stay empty.
      text += std::to_string(IDC_SHARED_ID) + "=" + l.outer + "\r\n1001=combo edit\r\n1000=Outer " + l.outer +
              "\r\n";
      text += "[" + std::to_string(kInnerBlock) + "]\r\n";
      text += std::to_string(IDC_SHARED_ID) + "=" + l.inner + "\r\n";
      kov_test::WriteFileText(product_.InstallFile(std::string("LANGUAGE\\") + l.file), text);
    }
    // A language is chosen here so that a dialog created later finds its block and texts without
    // further setup.
    Choose("First");
  }
  // Rewrites Language.ini as a whole, with the language and both block numbers. Dialogs that are
  // already open keep their texts until a notice tells them to read again.
  void Choose(const char* language) {
    kov_test::WriteFileText(product_.DataFile("Language.ini"),
                            std::string("[Language]\r\nCurrent=") + language +
                                "\r\nFrameworkOuter=" + std::to_string(kOuterBlock) +
                                "\r\nFrameworkInner=" + std::to_string(kInnerBlock) + "\r\n");
  }
  const kov_test::ProductFolders& Product() const { return product_; }

 private:
  // Holds the product's folders, so this object must live as long as the dialogs that read from
  // them.
  kov_test::ProductFolders product_{"Kov"};
};

// Must be called before Create, because the environment is set up together with the window.
// Skinning is switched off in all cases; hub decides whether the dialog connects to the hub.
void Prepare(TestPlugin* dialog, int hub) {
  kov::ui::PanelWindow* window = nullptr;
  dialog->Environment().GetWindowInterface(0, &window);
  dialog->Environment().SetHostName("");
  window->EnableHub(hub);
  window->EnableSkin(0);
}

TEST(NestedDialog, EachDialogTranslatesOnlyItsOwnControls) {
  // The translator alone: the outer block reaches neither the nested dialog
  // nor the combo's inner edit, though both hold ids the block has texts for.
  TestPlugin outer(IDD_OUTER, "FrameworkOuter");
  TestPlugin inner(IDD_INNER, "FrameworkInner");
  outer.Environment().EnableHub(0);
  outer.Environment().EnableSkin(0);
  // With its own language part off, the dialog keeps the template's texts, and a change can come
  // only from the translators called below.
  outer.Environment().Language().SetEnabled(false);
  inner.Environment().EnableHub(0);
  inner.Environment().EnableSkin(0);
  inner.Environment().Language().SetEnabled(false);
  ASSERT_TRUE(outer.Create(IDD_OUTER, nullptr));
  ASSERT_TRUE(inner.Create(IDD_INNER, outer.Handle()));
  // Remembered before any translation, as the value the nested control must still have afterwards.
  const std::wstring inner_before = TextOf(Inside(inner.Handle(), IDC_SHARED_ID));
  // Without this check a missing edit window would pass unnoticed, since TextOf gives an empty
  // text for a null handle.
  ASSERT_NE(nullptr, ComboEdit(outer.Handle()));
  // All three texts belong to the outer block. The inner block has none, which is why translating
  // the inner dialog is expected to return false.
  FixedTexts texts({{{kOuterBlock, IDC_SHARED_ID}, L"Outer"},
                    {{kOuterBlock, 1001}, L"not the combo's edit"},
                    {{kOuterBlock, kov::kCaptionTextId}, L"Outer caption"}});
  EXPECT_TRUE(kov::ui::TranslateDialogBlock(outer.Handle(), kOuterBlock, &texts));
  EXPECT_EQ(L"Outer", TextOf(Inside(outer.Handle(), IDC_SHARED_ID)));
  EXPECT_EQ(L"Outer caption", TextOf(outer.Handle()));
  EXPECT_EQ(inner_before, TextOf(Inside(inner.Handle(), IDC_SHARED_ID))) << "the nested dialog";
  EXPECT_EQ(L"", TextOf(ComboEdit(outer.Handle()))) << "the combo's own edit";
  EXPECT_FALSE(kov::ui::TranslateDialogBlock(inner.Handle(), kInnerBlock, &texts)) << "no caption text";

  // The common library's own translator follows the same rule.
  kov::ScopedLibrary common(kov::LoadHostLibrary(kov::kVnCommonLibrary));
  ASSERT_TRUE(common);
  TestLanguages languages;
  auto get = kov::GetExport<kov::GetDLLObjectFn>(common.Get(), "GetDLLObject");
  ASSERT_NE(nullptr, get);
  auto* service =
      static_cast<kov::ILanguageService*>(kov::StepBackObject(get(kov::kLanguageServiceObject, 0)));
  ASSERT_NE(nullptr, service);
  ASSERT_EQ(1, service->Start(0));
  // TranslateDialog takes no block number, so the block has to be selected before the call.
  service->SelectBlock(kOuterBlock);
  EXPECT_EQ(1, service->TranslateDialog(outer.Handle()));
  // The control showed "Outer" from the first translator, so "One" proves that this second one did
  // its work.
  EXPECT_EQ(L"One", TextOf(Inside(outer.Handle(), IDC_SHARED_ID)));
  EXPECT_EQ(inner_before, TextOf(Inside(inner.Handle(), IDC_SHARED_ID)));
  EXPECT_EQ(L"", TextOf(ComboEdit(outer.Handle())));
}

TEST(NestedDialog, SkinFontsReachOnlyTheDialogsOwnControls) {
  kov_test::TempDir dir;
  // A skin with one default section and a 20-point-style size value, chosen so that applying it
  // gives the controls a font other than the template's.
  ASSERT_TRUE(kov_test::WriteFileText(
      dir.File("font.xml"),
      "<OstrelSkin name=\"Big\"><Section name=\"default\" background=\"#FFFFFF\" text=\"#000000\" "
      "editbackground=\"#FFFFFF\" font=\"Tahoma\" size=\"20\"/></OstrelSkin>"));
  kov::ScopedLibrary library(kov::LoadHostLibrary("Vnguilib.dll"));
  ASSERT_TRUE(library);
  auto get_manager = kov::GetExport<kov::GetVnGUIMgrFn>(library.Get(), "GetVnGUIMgr");
  ASSERT_NE(nullptr, get_manager);
  kov::IGuiManager* manager = get_manager();
  ASSERT_NE(nullptr, manager);
  ASSERT_EQ(1, manager->LoadSkinFile(dir.File("font.xml").c_str()));

  // Plain dialogs without a UI environment, so the calls to the manager below are the only thing
  // that changes fonts. They are declared after the library and are therefore destroyed before it
  // is unloaded.
  kov::ui::Dialog outer, inner;
  ASSERT_TRUE(outer.Create(IDD_OUTER, nullptr));
  ASSERT_TRUE(inner.Create(IDD_INNER, outer.Handle()));
  // Compares font handles and not font properties, which is enough to see whether a control was
  // given another font.
  auto font_of = [](HWND window) { return ::SendMessageW(window, WM_GETFONT, 0, 0); };
  const LRESULT outer_font = font_of(Inside(outer.Handle(), IDC_SHARED_ID));
  const LRESULT inner_font = font_of(Inside(inner.Handle(), IDC_SHARED_ID));
  ASSERT_EQ(1, manager->SkinWindow(outer.Handle(), "Outer"));
  EXPECT_NE(outer_font, font_of(Inside(outer.Handle(), IDC_SHARED_ID))) << "the dialog's own control";
  EXPECT_EQ(inner_font, font_of(Inside(inner.Handle(), IDC_SHARED_ID))) << "the nested dialog's control";
  manager->DetachWindow(outer.Handle());
  // The very handle from before must be back, not just a font that looks the same.
  EXPECT_EQ(outer_font, font_of(Inside(outer.Handle(), IDC_SHARED_ID))) << "given back";
  manager->Release();
}

TEST(NestedDialog, ChildAndTopLevelFollowTheirOwnNotices) {
  TestLanguages languages;
  TestPlugin outer(IDD_OUTER, "FrameworkOuter");
  TestPlugin inner(IDD_INNER, "FrameworkInner");
  // Hub off: the notices are passed in by hand below, so no other sender can change the texts in
  // between.
  Prepare(&outer, 0);
  Prepare(&inner, 0);
  ASSERT_TRUE(outer.Create(IDD_OUTER, nullptr));
  // The outer dialog has no parent and the inner one is its child. This difference decides which
  // of the two notices a dialog follows.
  ASSERT_TRUE(inner.Create(IDD_INNER, outer.Handle()));
  ASSERT_TRUE(outer.Environment().Initialised());
  EXPECT_EQ(L"One", TextOf(Inside(outer.Handle(), IDC_SHARED_ID)));
  EXPECT_EQ(L"Inner one", TextOf(Inside(inner.Handle(), IDC_SHARED_ID)));

  // Each notice in turn after the language changed: who follows it.
  const struct {
    const char* notice;
    bool outer_follows;
    bool inner_follows;
  } cases[] = {
      {"PanelLanguageChange", false, true},
      {"LanguageChange", true, false},
  };
  // In the first round the inner dialog goes from "Inner one" to "Inner two" while the outer keeps
  // "One". In the second round the outer changes to "Two" and the inner keeps what it has.
  for (const auto& c : cases) {
    languages.Choose("Second");
    const std::wstring outer_before = TextOf(Inside(outer.Handle(), IDC_SHARED_ID));
    const std::wstring inner_before = TextOf(Inside(inner.Handle(), IDC_SHARED_ID));
    // The length includes the terminating zero: "LanguageChange" has 14 characters and is passed
    // as 15.
    const int length = static_cast<int>(std::strlen(c.notice)) + 1;
    // The answer is 1 for both dialogs, also for the one that does not follow the notice. Whether
    // it followed shows in the texts alone.
    EXPECT_EQ(1, outer.Environment().OnHubMessage(200, c.notice, length)) << c.notice;
    EXPECT_EQ(1, inner.Environment().OnHubMessage(200, c.notice, length)) << c.notice;
    EXPECT_EQ(c.outer_follows, TextOf(Inside(outer.Handle(), IDC_SHARED_ID)) != outer_before) << c.notice;
    EXPECT_EQ(c.inner_follows, TextOf(Inside(inner.Handle(), IDC_SHARED_ID)) != inner_before) << c.notice;
  }
  EXPECT_EQ(L"Two", TextOf(Inside(outer.Handle(), IDC_SHARED_ID)));
  EXPECT_EQ(L"Inner two", TextOf(Inside(inner.Handle(), IDC_SHARED_ID)));
  EXPECT_EQ(L"", TextOf(ComboEdit(outer.Handle())));

  // A notice sent to the window the way the hub's sink does, though the
  // derived OnMessage swallows application messages.
  languages.Choose("First");
  // 20 is the 19 characters of the name and its zero. The notice may live on this stack because
  // SendMessageW returns after the window has handled it.
  kov::ui::HubNotice notice = {200, "PanelLanguageChange", 20, nullptr};
  ::SendMessageW(inner.Handle(), kov::ui::kMsgHubNotice, 0, reinterpret_cast<LPARAM>(&notice));
  EXPECT_EQ(L"Inner one", TextOf(Inside(inner.Handle(), IDC_SHARED_ID)));
}

TEST(NestedDialog, OneWindowPerObjectAndASecondRunIsSetUpAgain) {
  TestLanguages languages;
  TestPlugin dialog(IDD_OUTER, "FrameworkOuter");
  Prepare(&dialog, 0);
  ASSERT_TRUE(dialog.Create(IDD_OUTER, nullptr));
  HWND first = dialog.Handle();
  // The refused calls must leave the first window as it is, which the handle and text checks below
  // confirm.
  EXPECT_FALSE(dialog.Create(IDD_OUTER, nullptr)) << "a second window for one object";
  EXPECT_EQ(-1, dialog.DoModal(IDD_OUTER, nullptr)) << "a modal run beside the window";
  EXPECT_EQ(first, dialog.Handle());
  EXPECT_EQ(L"One", TextOf(Inside(first, IDC_SHARED_ID)));

  dialog.End(IDCANCEL);
  // Checked right after End with the saved handle: a modeless window is destroyed within the call.
  EXPECT_FALSE(::IsWindow(first));
  EXPECT_FALSE(dialog.Environment().Initialised()) << "torn down";
  // The language changes between the two runs, so "Two" can come only from a new setup and not
  // from anything kept from the first window.
  languages.Choose("Second");
  ASSERT_TRUE(dialog.Create(IDD_OUTER, nullptr)) << "a new window once the first is gone";
  EXPECT_TRUE(dialog.Environment().Initialised());
  EXPECT_EQ(L"Two", TextOf(Inside(dialog.Handle(), IDC_SHARED_ID))) << "translated again";
}

// A modeless plug-in dialog on a thread of its own, with its message loop.
struct DialogThread {
  TestPlugin dialog{IDD_OUTER, "FrameworkOuter"};
  // Read by Main before the window is created, so it must be changed before Start.
  int hub = 1;
  std::atomic<HWND> window{nullptr};
  // Tells Start that the attempt to create the window is over, whether it succeeded or not.
  kov::ScopedHandle created{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  kov::ScopedHandle thread;

  // Returns when the thread has tried to create the window, or after kWaitMs. A null window means
  // failure, so the tests check it first.
  void Start() {
    thread.Reset(::CreateThread(nullptr, 0, Main, this, 0, nullptr));
    ::WaitForSingleObject(created.Get(), kWaitMs);
  }
  static DWORD WINAPI Main(void* self) {
    auto* run = static_cast<DialogThread*>(self);
    // Setup and creation happen on this thread, because a window's messages are handled by the
    // thread that created it.
    Prepare(&run->dialog, run->hub);
    const bool ok = run->dialog.Create(IDD_OUTER, nullptr);
    // Stored before the event is set, so that the test sees the final value when Start returns.
    run->window = ok ? run->dialog.Handle() : nullptr;
    ::SetEvent(run->created.Get());
    MSG message;
    // The handle is checked before each GetMessageW: once the dialog has closed itself, no further
    // message may come, and the call would block. WM_QUIT and an error end the loop too.
    while (ok && run->dialog.Handle() && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    return 0;
  }
};

// Plays the hub's side: it delivers one notice from a thread of its own. An answer of -1 means
// that the call has not returned yet.
struct NoticeCall {
  kov::ui::HubPart* hub;
  unsigned code;
  int answer = -1;
  static DWORD WINAPI Main(void* self) {
    auto* call = static_cast<NoticeCall*>(self);
    // 7 is the length of "notice" with its terminating zero.
    call->answer = call->hub->OnHubMessage(call->code, "notice", 7);
    return 0;
  }
};

// Polls a condition another thread makes true (no fixed sleeps).
template <typename Condition>
bool WaitUntil(Condition condition) {
  // Tries every 5 ms for up to kWaitMs.
  for (DWORD waited = 0; waited < kWaitMs; waited += 5) {
    if (condition()) return true;
    ::Sleep(5);
  }
  // One last look after the final sleep, so that a condition met during it still counts.
  return condition();
}

TEST(HubNotices, ClosingWhileANoticeIsOnItsWay) {
  TestLanguages languages;
  DialogThread run;
  run.Start();
  ASSERT_NE(nullptr, run.window.load());
  // The hub part belongs to the dialog object and not to its window, so it can still be asked
  // after the window has closed.
  kov::ui::HubPart& hub = run.dialog.Environment().Hub();
  ASSERT_TRUE(hub.IsConnected()) << "the hub takes the dialog";

  // The dialog's thread is held; the hub's notice waits for it; then the
  // dialog closes while the notice is still on its way.
  ::PostMessageW(run.window, kMsgHoldThread, 0, 0);
  // Waiting for this event ensures that the dialog's thread is blocked before the notice starts;
  // otherwise the notice could be answered at once.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(run.dialog.holding.Get(), kWaitMs));
  NoticeCall call{&hub, 777};
  kov::ScopedHandle caller(::CreateThread(nullptr, 0, NoticeCall::Main, &call, 0, nullptr));
  // The dialog is released only when the notice is on its way. Released earlier, it could close
  // before the notice was sent, and the case under test would not occur.
  ASSERT_TRUE(WaitUntil([&] { return hub.NoticeInFlight(); }));
  ::SetEvent(run.dialog.release.Get());

  // If leaving the hub and delivering the notice waited for each other, one of these two bounded
  // waits would run out instead of hanging the test.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(caller.Get(), kWaitMs)) << "the hub's thread came back";
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(run.thread.Get(), kWaitMs)) << "the dialog closed";
  EXPECT_FALSE(::IsWindow(run.window));
  EXPECT_EQ(42, call.answer) << "the notice was handled before the hub was left";
  // Exactly one delivery: the notice was neither lost nor handled a second time during the close.
  EXPECT_EQ(1, run.dialog.others.load());
  EXPECT_FALSE(hub.IsConnected());
  EXPECT_FALSE(hub.NoticeInFlight());
}

TEST(HubNotices, AHeldDialogDoesNotHoldTheHubsThread) {
  TestLanguages languages;
  DialogThread run;
  run.hub = 0;  // the sink is called directly
  run.Start();
  ASSERT_NE(nullptr, run.window.load());
  kov::ui::HubPart& hub = run.dialog.Environment().Hub();
  // Without a hub connection the test names the target window itself, so that the sink knows where
  // to send the notice.
  hub.SetTarget(run.window);
  // 50 ms is far below the kWaitMs for which the dialog's thread can be held, so the notice has to
  // give up while that thread is still blocked.
  hub.SetNoticeWait(50);

  ::PostMessageW(run.window, kMsgHoldThread, 0, 0);
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(run.dialog.holding.Get(), kWaitMs));
  NoticeCall call{&hub, 777};
  kov::ScopedHandle caller(::CreateThread(nullptr, 0, NoticeCall::Main, &call, 0, nullptr));
  // The release event is set after this wait, so the call has returned without any help from the
  // dialog.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(caller.Get(), kWaitMs)) << "the wait is bounded";
  EXPECT_EQ(0, call.answer) << "not taken";
  EXPECT_FALSE(hub.NoticeInFlight());
  ::SetEvent(run.dialog.release.Get());
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(run.thread.Get(), kWaitMs));
}

TEST(SkinLookup, FirewallModeReadsTheFirewallsSettings) {
  char wgd[MAX_PATH] = {};
  ASSERT_NE(0, kov::GetProductFolder(0, 0, wgd, "Wgd", sizeof(wgd)));
  const std::string settings = std::string(wgd) + "\\wgd.ini";
  // This settings file lies outside the temporary folder of the test, so its content is kept and
  // written back at the end.
  const std::string kept = kov_test::ReadFileText(settings);
  // Recorded separately, since an empty text can mean an empty file as well as no file. It decides
  // between restoring and deleting.
  const bool had_settings = kov_test::FileExists(settings);
  const struct {
    const char* name;
    const char* current;  // [Skin] Current of wgd.ini
    const char* files;    // ";"-separated, under the host folder
    // As the cases use it: 1 for a definite result, which may be "no skin" with an empty path, 2
    // for the fallback to skin1, and 0 for nothing found.
    int result;
    const char* found;
  } cases[] = {
      {"the firewall's main file in the current skin", "2", "skin\\skin2\\wgdmain.xml;skin\\skin2\\kov.xml",
       1, "skin\\skin2\\wgdmain.xml"},
      {"the suite's main file is not the firewall's", "2", "skin\\skin2\\kov.xml", 0, ""},
      {"falls back to skin1's main file", "4", "skin\\skin1\\wgdmain.xml", 2, "skin\\skin1\\wgdmain.xml"},
      {"the program's own file first", "1", "skin\\skin1\\host.xml;skin\\skin1\\wgdmain.xml", 1,
       "skin\\skin1\\host.xml"},
      {"current 0 switches skinning off", "0", "skin\\skin1\\wgdmain.xml", 1, ""},
  };
  for (const auto& c : cases) {
    // A new host folder for each case, so that skin files of an earlier case cannot be found.
    kov_test::TempDir host;
    // Names Wgd.ini as the settings file, which is what puts the lookup into firewall mode for
    // this host.
    kov_test::WriteFileText(host.File("NetConfig.ini"), "[SETTING]\r\nINI=Wgd.ini\r\n");
    kov_test::WriteFileText(settings, std::string("[Skin]\r\nCurrent=") + c.current + "\r\n");
    std::string files = c.files;
    // Splits at ";". For the last name end is set to the size, so start moves past it and the loop
    // ends.
    for (size_t start = 0; start < files.size();) {
      size_t end = files.find(';', start);
      if (end == std::string::npos) end = files.size();
      const std::string file = files.substr(start, end - start);
      start = end + 1;
      // CreateDirectoryA makes one level at a time: for "skin\skin2\kov.xml" first "skin", then
      // "skin\skin2". A folder that is already there makes the call fail, which does no harm.
      for (size_t slash = file.find('\\'); slash != std::string::npos; slash = file.find('\\', slash + 1))
        ::CreateDirectoryA(host.File(file.substr(0, slash)).c_str(), nullptr);
      kov_test::WriteFileText(host.File(file), "<OstrelSkin/>");
    }
    // Filled beforehand to show that the lookup clears the path when it finds no file.
    std::string out = "junk";
    EXPECT_EQ(c.result, kov::ui::FindSkinFileFor(host.File("Host.exe"), "", &out)) << c.name;
    EXPECT_EQ(c.found[0] ? host.File(c.found) : std::string(), out) << c.name;
  }
  if (had_settings) {
    kov_test::WriteFileText(settings, kept);
  } else {
    ::DeleteFileA(settings.c_str());
  }
}

// The background colour the dialog asks to be painted with.
COLORREF DialogBackground(HWND dialog) {
  // WM_CTLCOLORDLG carries a device context, so a memory one stands in for the screen and nothing
  // has to be painted.
  HDC dc = ::CreateCompatibleDC(nullptr);
  auto brush = reinterpret_cast<HBRUSH>(
      ::SendMessageW(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dialog)));
  ::DeleteDC(dc);
  LOGBRUSH info = {};
  // RGB values leave the top byte zero, so 0xFFFFFFFF for a missing brush cannot equal an expected
  // colour. The brush stays the dialog's and is not deleted here.
  if (!brush || ::GetObjectW(brush, sizeof(info), &info) != sizeof(info)) return 0xFFFFFFFF;
  return info.lbColor;
}

TEST(SkinPart, ADamagedSkinFileGivesTheBuiltInSkin) {
  kov_test::ProductFolders product("Kov");
  // Selects skin 9 in the settings, so that the lookup goes to the folder created below.
  kov_test::WriteFileText(product.DataFile("kov.ini"), "[Skin]\r\nCurrent=9\r\n");
  // Skin 9 of this program: bin\skin\skin9\<program>.xml, found first.
  const std::string folder = kov::ProgramFolder() + "\\skin\\skin9";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  // The file carries the name of the running test program, so the test depends on that program
  // being called ui_tests.
  const std::string file = folder + "\\ui_tests.xml";
  const struct {
    const char* name;
    // A std::string and not a pointer, because the binary case starts with a zero byte; its length
    // of 7 is given explicitly so that the text is not cut there.
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut short", "<?xml version=\"1.0\"?><OstrelSkin name=\"X\"><Section name=\"default\" backgr"},
      {"another root", "<Skin><Section name=\"default\" background=\"#FF0000\"/></Skin>"},
      {"binary", std::string("\x00\xFF\xFE\x01<\x80\x81", 7) + std::string(3000, '\xC3')},
      {"unclosed", "<OstrelSkin><Section name=\"default\" background=\"#FF0000\">"},
      {"entity bomb",
       "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
       "<OstrelSkin name=\"&b;\"/>"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(kov_test::WriteFileText(file, c.bytes)) << c.name;
    // A new dialog for each case, so the damaged file is read afresh and nothing remains from the
    // one before.
    TestPlugin dialog(IDD_OUTER, "FrameworkOuter");
    kov::ui::PanelWindow* window = nullptr;
    dialog.Environment().GetWindowInterface(0, &window);
    window->EnableHub(0);
    // Must be set before Create, as the skin is applied while the window is being set up.
    window->EnableSkin(1);
    ASSERT_TRUE(dialog.Create(IDD_OUTER, nullptr)) << c.name;
    EXPECT_NE(nullptr, dialog.Environment().Skin().Manager()) << c.name;
    // The background of the built-in skin. Two of the damaged files name #FF0000, so a file that
    // was taken over in part would give another colour.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), DialogBackground(dialog.Handle())) << c.name;
    dialog.End(IDCANCEL);
  }
  ::DeleteFileA(file.c_str());
  ::RemoveDirectoryA(folder.c_str());
}

}  // namespace
