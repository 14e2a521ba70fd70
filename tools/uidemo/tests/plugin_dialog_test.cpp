// The demonstration dialog run through RunPluginDialog on a thread of its
// own, driven by window messages and hub messages from the test thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "kov/hub_client.h"
#include "kov/ui/run_plugin_dialog.h"
#include "kov/ui/session_id.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace {

constexpr DWORD kWaitMs = 20000;  // generous: everything normally takes milliseconds
constexpr int kEnableCheck = 1002;
constexpr int kLevelCombo = 1009;
// The two skins need different colours here, or the skin test could not tell a re-skinned dialog
// from an unchanged one.
constexpr COLORREF kSkin1Demo = RGB(0xC9, 0xDD, 0xF2);
constexpr COLORREF kSkin2Demo = RGB(0x4A, 0x2C, 0x1E);

// RunPluginDialog returns only when its dialog has ended, so it runs on a thread of its own and
// leaves the test thread free to send messages. A test calls WaitForWindow, drives the dialog,
// makes it close and then reads the result with Finish.
class DialogRun {
 public:
  DialogRun(const char* host, int hub, int skin) : host_(host), hub_(hub), skin_(skin) {
    // Started in the body, when every member is already initialised, because Main reads host_,
    // hub_ and skin_ through this pointer at once.
    thread_.Reset(::CreateThread(nullptr, 0, Main, this, 0, &thread_id_));
  }
  ~DialogRun() {
    // window_ is still set only when the test left before Finish, for example through a failed
    // ASSERT; the dialog is then cancelled so that its thread can end. The thread uses this
    // object, hence the wait that follows.
    if (window_) ::PostMessageW(window_, WM_COMMAND, IDCANCEL, 0);
    ::WaitForSingleObject(thread_.Get(), kWaitMs);
  }
  // The dialog window once it is shown, or null when the run ended first.
  HWND WaitForWindow() {
    // Looks for the window about every 10 ms. The wait on the thread handle doubles as the pause
    // and ends the loop early if the run finishes without showing a window.
    for (DWORD waited = 0; !window_ && waited < kWaitMs; waited += 10) {
      ::EnumThreadWindows(thread_id_, Found, reinterpret_cast<LPARAM>(&window_));
      if (window_ || ::WaitForSingleObject(thread_.Get(), 10) == WAIT_OBJECT_0) break;
    }
    return window_;
  }
  // Call it once the dialog has been told to close. Clearing window_ keeps the destructor from
  // posting to a closed window. result_ is read only after the thread has ended, so it needs no
  // lock; -99 means the wait did not succeed.
  INT_PTR Finish() {
    window_ = nullptr;
    return ::WaitForSingleObject(thread_.Get(), kWaitMs) == WAIT_OBJECT_0 ? result_ : -99;
  }

 private:
  static DWORD WINAPI Main(void* self) {
    auto* run = static_cast<DialogRun*>(self);
    run->result_ =
        kov::ui::RunPluginDialog("UiDemo.dll", nullptr, 1, run->host_.c_str(), run->hub_, run->skin_);
    return 0;
  }
  static BOOL CALLBACK Found(HWND window, LPARAM out) {
    // Hidden windows of the thread are passed over; returning FALSE below stops the enumeration at
    // the first visible one.
    if (!::IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
  }

  std::string host_;
  int hub_, skin_;
  INT_PTR result_ = -1;
  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
  kov::ScopedHandle thread_;
};

// Reading the text of a window on another thread sends it WM_GETTEXT, so this waits for the dialog
// thread to answer. Texts are cut at 255 characters.
std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  ::GetWindowTextW(window, text, 256);
  return text;
}

// The background colour the dialog asks to be painted with (0xFFFFFFFF: no brush).
COLORREF DialogBackground(HWND dialog) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  // Asks the dialog for its brush just as the system does before painting, so no pixels need to be
  // read. The brush stays the dialog's and is not deleted here.
  auto brush = reinterpret_cast<HBRUSH>(
      ::SendMessageW(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dialog)));
  ::DeleteDC(dc);
  LOGBRUSH info = {};
  if (!brush || ::GetObjectW(brush, sizeof(info), &info) != sizeof(info)) return 0xFFFFFFFF;
  return info.lbColor;
}

// Keeps what a hub client receives; the lock lets messages be recorded on one thread while the
// test reads or waits on another.
class RecordingSink : public kov::IHubSink {
 public:
  int __stdcall OnHubMessage(unsigned message, const void* data, int length) override {
    std::lock_guard<std::mutex> lock(lock_);
    // Stored as number and text, such as "200:PanelLanguageChange"; null data or a length of 0
    // gives just "200:". The text is read up to its terminating null, not by length.
    texts_.push_back(std::to_string(message) + ":" +
                     (data && length > 0 ? std::string(static_cast<const char*>(data)) : std::string()));
    arrived_.notify_all();
    return 0;
  }
  // Messages that came before the call count too, since the condition is tested before any
  // waiting. Returns false if fewer than count arrive within kWaitMs.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(lock_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                             [&] { return texts_.size() >= count; });
  }
  // Returns a copy, so the caller can index it after the lock is released.
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(lock_);
    return texts_;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::string> texts_;
};

// The language files of the build, installed into the product's LANGUAGE folder.
void InstallLanguages(const kov_test::ProductFolders& product) {
  char bin[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, bin, MAX_PATH);
  std::string folder(bin);
  // Keeps the trailing backslash: "C:\bin\test.exe" becomes "C:\bin\".
  folder.resize(folder.find_last_of('\\') + 1);
  ::CreateDirectoryA(product.InstallFile("LANGUAGE").c_str(), nullptr);
  for (const char* name : {"Chinese.lng", "English.lng"}) {
    ::CopyFileA((folder + "LANGUAGE\\" + name).c_str(),
                product.InstallFile(std::string("LANGUAGE\\") + name).c_str(), FALSE);
  }
}

// Only rewrites the setting; in these tests a running dialog picks it up when a hub notice tells
// it to.
void ChooseLanguage(const kov_test::ProductFolders& product, const char* language) {
  kov_test::WriteFileText(product.DataFile("Language.ini"),
                          std::string("[Language]\r\nCurrent=") + language + "\r\n");
}
void ChooseSkin(const kov_test::ProductFolders& product, int skin) {
  kov_test::WriteFileText(product.DataFile("kov.ini"), "[Skin]\r\nCurrent=" + std::to_string(skin) + "\r\n");
}

TEST(PluginDialog, FollowsLanguageAndSkinChangesFromTheHub) {
  kov_test::ProductFolders product("Kov");
  InstallLanguages(product);
  // Language and skin are written before the run starts, because the first checks expect them in
  // the dialog as it opens.
  ChooseLanguage(product, "Chinese");
  ChooseSkin(product, 1);
  unsigned session = 0;
  kov::ui::GetSessionID(&session);

  DialogRun run("UiDemoHost", 1, 1);
  HWND dialog = run.WaitForWindow();
  ASSERT_NE(nullptr, dialog);
  EXPECT_EQ(L"界面演示", TextOf(dialog));
  EXPECT_EQ(L"启用实时监控", TextOf(::GetDlgItem(dialog, kEnableCheck)));
  EXPECT_EQ(L"中", TextOf(::GetDlgItem(dialog, kLevelCombo)));
  EXPECT_EQ(kSkin1Demo, DialogBackground(dialog));

  // Clients of the same host: this session's panel is told, the others not.
  RecordingSink same, far_session, other_host;
  // Declared after the sinks, so the clients are destroyed first and never outlive the sinks they
  // were given.
  kov::HubClient tester, panel, far_panel, stranger;
  ASSERT_NE(0, tester.Open(nullptr, "UiTester", nullptr));
  ASSERT_NE(0, panel.Open(nullptr, ("UiDemoHost.Panel+" + std::to_string(session)).c_str(), &same));
  ASSERT_NE(
      0, far_panel.Open(nullptr, ("UiDemoHost.Panel+" + std::to_string(session + 1)).c_str(), &far_session));
  ASSERT_NE(0, stranger.Open(nullptr, "OtherHost.Panel", &other_host));

  // The steps build on each other: the second already writes Chinese but expects the English texts
  // to stay, which shows that its notice was ignored; the third then switches with the same
  // setting.
  const struct {
    const char* language;
    const char* notice;
    const wchar_t* caption;  // after the notice
    const wchar_t* check;
    const wchar_t* level;  // the chosen level's name in the combo box
  } steps[] = {
      {"English", "LanguageChange", L"UI Demo", L"Enable real-time protection", L"Medium"},
      {"Chinese", "PanelLanguageChange", L"UI Demo", L"Enable real-time protection",
       L"Medium"},                                           // top-level: ignored
      {"Chinese", "", L"界面演示", L"启用实时监控", L"中"},  // an empty notice counts as LanguageChange
  };
  for (const auto& step : steps) {
    ChooseLanguage(product, step.language);
    // No wait follows, so the checks below rely on the dialog having handled the notice by the
    // time this returns.
    tester.SendToConnection(200, step.notice, kov::kHubTextLength, "UiDemoHost.UiDemo");
    EXPECT_EQ(step.caption, TextOf(dialog)) << step.notice;
    EXPECT_EQ(step.check, TextOf(::GetDlgItem(dialog, kEnableCheck))) << step.notice;
    EXPECT_EQ(step.level, TextOf(::GetDlgItem(dialog, kLevelCombo))) << step.notice;
  }
  // Two messages for three steps: the first and third change the language and are passed on to the
  // panel under the name PanelLanguageChange, even when the notice was empty.
  ASSERT_TRUE(same.WaitFor(2));
  EXPECT_EQ("200:PanelLanguageChange", same.Texts()[0]);
  EXPECT_EQ("200:PanelLanguageChange", same.Texts()[1]);
  EXPECT_TRUE(far_session.Texts().empty());
  EXPECT_TRUE(other_host.Texts().empty());

  ChooseSkin(product, 2);
  tester.SendToConnection(200, "SkinChange", kov::kHubTextLength, "UiDemoHost.UiDemo");
  // The setting already says skin 2, so the old colour proves that this notice had no effect.
  EXPECT_EQ(kSkin1Demo, DialogBackground(dialog)) << "SkinChange is not followed";
  tester.SendToConnection(200, "PanelSkinChange", kov::kHubTextLength, "UiDemoHost.UiDemo");
  EXPECT_EQ(kSkin2Demo, DialogBackground(dialog)) << "PanelSkinChange re-skins";

  ::SendMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  EXPECT_EQ(102, run.Finish()) << "level 2 (medium), switch on";
}

TEST(PluginDialog, MissingPartsLeaveAPlainWorkingDialog) {
  kov_test::ProductFolders product("Kov");
  InstallLanguages(product);
  const COLORREF plain = ::GetSysColor(COLOR_BTNFACE);
  // hub and skin are arguments of the run, while skin_number goes into kov.ini. The two ways of
  // having no skin differ: skin 0 gives the system's button colour, skin 1 with number 0 gives the
  // built-in skin's RGB(0xEC, 0xEC, 0xEC).
  const struct {
    const char* name;
    int hub, skin;
    const char* language;
    int skin_number;
    const wchar_t* caption;
    COLORREF background;
  } cases[] = {
      {"no language file", 1, 1, "Klingon", 1, L"界面演示", kSkin1Demo},
      {"skin and hub switched off", 0, 0, "English", 1, L"UI Demo", plain},
      {"skin number without folder falls back to skin1", 0, 1, "English", 7, L"UI Demo", kSkin1Demo},
      {"skinning off: built-in skin", 0, 1, "English", 0, L"UI Demo", RGB(0xEC, 0xEC, 0xEC)},
  };
  for (const auto& c : cases) {
    ChooseLanguage(product, c.language);
    ChooseSkin(product, c.skin_number);
    // Lives for one case only, so its dialog has been closed before the next case rewrites the
    // settings.
    DialogRun run("UiDemoHost", c.hub, c.skin);
    HWND dialog = run.WaitForWindow();
    ASSERT_NE(nullptr, dialog) << c.name;
    EXPECT_EQ(c.caption, TextOf(dialog)) << c.name;
    EXPECT_EQ(c.background, DialogBackground(dialog)) << c.name;
    ::SendMessageW(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_EQ(IDCANCEL, run.Finish()) << c.name;
  }
  // These runs are expected to fail before any dialog opens, so they can be called directly on the
  // test thread. Their 0 is distinct from the 102 and IDCANCEL that finished dialogs return above.
  EXPECT_EQ(0, kov::ui::RunPluginDialog("NoSuchPlugin.dll", nullptr, 1, "Host", 0, 0));
  EXPECT_EQ(0, kov::ui::RunPluginDialog("VnCommon.dll", nullptr, 2, "Host", 0, 0)) << "no such object";
  EXPECT_EQ(0, kov::ui::RunPluginDialog("Vnguilib.dll", nullptr, 1, "Host", 0, 0)) << "no GetDLLObject";
}

}  // namespace
