// The panel as a user meets it: ShowDialog's run on a thread of the test,
// its dialogs driven by window messages from the test thread, VnConfig.cfg
// read back afterwards, and the hub messages heard by a client joined as the
// monitor service.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "config_access.h"
#include "kov/cfg_manager.h"
#include "kov/commhub.h"
#include "kov/hub_client.h"
#include "kov/program_folder.h"
#include "kov/ui/language_part.h"
#include "kov/ui/strings.h"
#include "config_store.h"
#include "config_text.h"
#include "panel_resource.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "kov_test/thread_window.h"
#include "main_dialog.h"
#include "outside_editor_setup.h"
#include "panel_dialog_ids.h"
#include "panel_fixture.h"
#include "panel_run.h"
#include "panel_translation.h"
#include "property_list.h"
#include "show_panel.h"

namespace kov::panel::test {
namespace {

constexpr uint32_t kMarker = 1;  // the words of the test's own closing message

// A hub client joined as the monitor service, keeping every message 219.
class MonitorSink : public IHubSink {
 public:
  int __stdcall OnHubMessage(unsigned message, const void* data, int length) override {
    std::lock_guard<std::mutex> lock(lock_);
    if (message == kMsgRulesChanged && length == 8) {
      const auto* words = static_cast<const uint32_t*>(data);
      received_.push_back(words[0] == words[1] ? words[0] : 0xFFFFFFFF);
    }
    arrived_.notify_all();
    return 0;
  }
  // Everything heard before the test's marker, which is sent now: the
  // panel's client has left the hub by then, so its messages came first.
  std::vector<uint32_t> HeardBeforeMarker() {
    HubClient sender;
    if (!sender.Open(ProgramFolder().c_str(), "PanelTest.exe", nullptr)) return {0xDEAD};
    const uint32_t words[2] = {kMarker, kMarker};
    sender.SendToProgram("KovGuardD.exe", kMsgRulesChanged, words, sizeof(words));
    std::unique_lock<std::mutex> lock(lock_);
    arrived_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (uint32_t word : received_)
        if (word == kMarker) return true;
      return false;
    });
    std::vector<uint32_t> before;
    bool marked = false;
    for (uint32_t word : received_) {
      if (word == kMarker) {
        marked = true;
        break;
      }
      before.push_back(word);
    }
    received_.clear();
    return marked ? before : std::vector<uint32_t>{0xDEAD};  // 0xDEAD: the marker never came
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<uint32_t> received_;
};

struct Search {
  int id;
  bool visible_only;
  HWND found;
};

BOOL CALLBACK FindChild(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (::GetDlgCtrlID(window) != search->id) return TRUE;
  if (search->visible_only && !::IsWindowVisible(window)) return TRUE;
  search->found = window;
  return FALSE;
}

// A control anywhere below `root` (pages and sub pages included).
HWND Control(HWND root, int id, bool visible_only = true) {
  Search search = {id, visible_only, nullptr};
  ::EnumChildWindows(root, FindChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Clicks the shown control `id`, or a hidden one (a sub page behind its tab).
void Click(HWND root, int id) {
  HWND button = Control(root, id);
  if (!button) button = Control(root, id, false);
  ASSERT_TRUE(button) << "control " << id;
  ::SendMessageW(button, BM_CLICK, 0, 0);
}

// Selects the tree item of page `index`, as a click on it would.
void SelectPage(HWND main, int index) {
  HWND tree = ::GetDlgItem(main, IDC_MONITOR_TREE);
  HTREEITEM root = TreeView_GetRoot(tree);
  for (HTREEITEM item = root; item;
       item = item == root ? TreeView_GetChild(tree, root) : TreeView_GetNextSibling(tree, item)) {
    TVITEMW data = {};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    if (static_cast<int>(data.lParam) == index) {
      TreeView_SelectItem(tree, item);
      return;
    }
  }
  ADD_FAILURE() << "no tree item for page " << index;
}

// Moves the visible level slider to `level`, as a drag would.
void MoveSlider(HWND main, int id, int level) {
  HWND slider = Control(main, id);
  ASSERT_TRUE(slider) << "slider " << id;
  ::SendMessageW(slider, TBM_SETPOS, TRUE, level);
  ::SendMessageW(::GetParent(slider), WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, level),
                 reinterpret_cast<LPARAM>(slider));
}

std::vector<std::wstring> TreeTexts(HWND main) {
  HWND tree = ::GetDlgItem(main, IDC_MONITOR_TREE);
  std::vector<std::wstring> texts;
  HTREEITEM root = TreeView_GetRoot(tree);
  for (HTREEITEM item = root; item;
       item = item == root ? TreeView_GetChild(tree, root) : TreeView_GetNextSibling(tree, item)) {
    wchar_t text[64] = L"";
    TVITEMW data = {};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 64;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    texts.push_back(text);
  }
  return texts;
}

// True as soon as `done` holds, false when it still does not after
// `limit_ms` (0: asked once).
bool WaitUntil(DWORD limit_ms, const std::function<bool()>& done) {
  DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start >= limit_ms) return false;
    ::Sleep(10);
  }
  return true;
}

// Presses `button` of page `page` and returns the editor it opens (owned by
// the main dialog), or null. The click is posted: the editor runs modally on
// the panel's thread.
HWND OpenEditor(HWND main, int page, int button) {
  SelectPage(main, page);
  HWND control = Control(main, button);
  if (!control) return nullptr;
  ::PostMessageW(control, BM_CLICK, 0, 0);
  DWORD thread_id = ::GetWindowThreadProcessId(main, nullptr);
  ScopedHandle thread(::OpenThread(SYNCHRONIZE, FALSE, thread_id));
  return kov_test::WaitForThreadWindow(thread_id, thread.Get(), [&](HWND window) {
    return window != main && ::GetWindow(window, GW_OWNER) == main;
  });
}

// The image of each tree item, in the order of TreeTexts.
std::vector<int> TreeImages(HWND main) {
  HWND tree = ::GetDlgItem(main, IDC_MONITOR_TREE);
  std::vector<int> images;
  HTREEITEM root = TreeView_GetRoot(tree);
  for (HTREEITEM item = root; item;
       item = item == root ? TreeView_GetChild(tree, root) : TreeView_GetNextSibling(tree, item)) {
    TVITEMW data = {};
    data.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    data.hItem = item;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    images.push_back(data.iImage == data.iSelectedImage ? data.iImage : -1);
  }
  return images;
}

// The language files of the build in the product's LANGUAGE folder, and
// the language chosen in the data folder's Language.ini.
void ChooseLanguage(const kov_test::ProductFolders& product, const char* language) {
  ::CreateDirectoryA(product.InstallFile("LANGUAGE").c_str(), nullptr);
  for (const char* name : {"Chinese.lng", "English.lng"}) {
    ::CopyFileA((ProgramFolder() + "\\LANGUAGE\\" + name).c_str(),
                product.InstallFile(std::string("LANGUAGE\\") + name).c_str(), FALSE);
  }
  kov_test::WriteFileText(product.DataFile("Language.ini"),
                          std::string("[Language]\r\nCurrent=") + language + "\r\n");
}

struct PanelCall {
  int type;
  int result;
};

DWORD WINAPI RunPanelThread(void* context) {
  auto* call = static_cast<PanelCall*>(context);
  call->result = ShowPanel(call->type);
  return 0;
}

class PanelDialogTest : public PanelConfigTest {
 protected:
  void SetUp() override {
    PanelConfigTest::SetUp();
    Install("1", "1", "1");
    g_CfgMamanger.Uninitialize();  // the panel opens the configuration itself
    ASSERT_NE(monitor_.Open(ProgramFolder().c_str(), "KovGuardD.exe", &sink_), 0);
  }

  void Install(const char* file, const char* mail, const char* web) {
    std::string ini = product_.DataFile("kov.ini");
    ::WritePrivateProfileStringA("INSTALLED", "MONFILE", file, ini.c_str());
    ::WritePrivateProfileStringA("INSTALLED", "MONMAIL", mail, ini.c_str());
    ::WritePrivateProfileStringA("INSTALLED", "MONWEB", web, ini.c_str());
  }

  // Sets items before the panel opens.
  void Prepare(const uint32_t* path, uint32_t item, int32_t value) {
    ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
    EXPECT_TRUE(Store(path, item, value));
    g_CfgMamanger.Uninitialize();
  }
  // Opens the configuration again to read what the panel left.
  int32_t After(const uint32_t* path, uint32_t item) {
    if (!g_CfgMamanger.IsInitialized()) {
      EXPECT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
    }
    return Stored(path, item);
  }

  // Runs ShowPanel(type) on a thread; `drive` gets its first window (main
  // dialog or custom level dialog). Returns ShowPanel's result.
  int RunPanel(int type, const std::function<void(HWND)>& drive) {
    PanelCall call = {type, -100};
    DWORD thread_id = 0;
    ScopedHandle thread(::CreateThread(nullptr, 0, RunPanelThread, &call, 0, &thread_id));
    if (!thread) return -100;
    if (drive) {
      HWND window = kov_test::WaitForThreadWindow(thread_id, thread.Get(), [](HWND window) {
        return ::GetDlgItem(window, IDC_MONITOR_TREE) || ::GetDlgItem(window, IDC_RESET);
      });
      EXPECT_TRUE(window) << "type " << type << ": no dialog";
      if (window) drive(window);
      if (window && ::WaitForSingleObject(thread.Get(), 0) == WAIT_TIMEOUT && ::IsWindow(window)) {
        // The drive left it open: end it so the test goes on.
        if (::WaitForSingleObject(thread.Get(), 20000) == WAIT_TIMEOUT)
          ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
      }
    }
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread.Get(), 30000)) << "type " << type << " did not end";
    return call.result;
  }

  // Chooses English, with a help file in the install folder's language
  // folder; the help file's path, or empty.
  std::string InstallEnglishHelp() {
    ChooseLanguage(product_, "English");
    std::string help_file = product_.InstallFile("LANGUAGE\\mosetenu.chm");
    return kov_test::WriteFileText(help_file, "help") ? help_file : std::string();
  }

  MonitorSink sink_;
  HubClient monitor_;
};

TEST_F(PanelDialogTest, StartsOnlyWhenItCanRunOnce) {
  // Without any window: unknown types, no monitor, no usable configuration.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    int type;
    int result;
    bool damaged_box;
  };
  // Another logged-on user's panel holds the global mutex.
  ScopedHandle other_user;
  const Case other_user_case = {"another user's panel",
                                [&] {
                                  other_user.Reset(::CreateMutexA(
                                      nullptr, FALSE, (std::string("Global\\") + kPanelGlobalName).c_str()));
                                },
                                0, -2, false};
  const Case cases[] = {
      {"type 6", nullptr, 6, -1, false},
      {"type -1", nullptr, -1, -1, false},
      {"no INSTALLED section", [this] { ::DeleteFileA(product_.DataFile("kov.ini").c_str()); }, 0, -1, false},
      {"no monitor installed", [this] { Install("0", "0", "0"); }, 1, -1, false},
      {"configuration missing", [this] { ::DeleteFileA(product_.DataFile("VnConfig.cfg").c_str()); }, 0, 2,
       true},
      {"configuration damaged",
       [this] { kov_test::WriteFileText(product_.DataFile("VnConfig.cfg"), std::string(300, '\x5a')); }, 2, 2,
       true},
  };
  const std::wstring title = ui::LoadResourceString(IDS_APP_TITLE);
  ASSERT_FALSE(title.empty());
  const std::string configuration = FileBytes();
  for (const Case& c : cases) {
    Install("1", "1", "1");
    messages_.clear();
    captions_.clear();
    if (c.prepare) c.prepare();
    EXPECT_EQ(c.result, RunPanel(c.type, nullptr)) << c.name;
    ASSERT_EQ(c.damaged_box ? 1u : 0u, messages_.size()) << c.name;
    if (c.damaged_box) {
      EXPECT_NE(std::wstring::npos, messages_[0].find(L"Damaged configuration file")) << c.name;
      EXPECT_EQ(title, captions_[0]) << c.name << ": the box carries the panel's title";
    }
  }
  // The other user's box: its own text, with caption 3045.
  messages_.clear();
  captions_.clear();
  other_user_case.prepare();
  ASSERT_TRUE(other_user);
  EXPECT_EQ(-2, RunPanel(other_user_case.type, nullptr));
  ASSERT_EQ(1u, messages_.size());
  EXPECT_EQ(ui::LoadResourceString(IDS_OTHER_USER_PANEL), messages_[0]);
  EXPECT_EQ(ui::LoadResourceString(IDS_PANEL_CAPTION), captions_[0]);
  other_user.Reset();
  // The title stays the panel's for the dialogs of a run.
  ASSERT_TRUE(kov_test::WriteFileText(product_.DataFile("VnConfig.cfg"), configuration));
  Install("1", "1", "1");
  EXPECT_EQ(IDCANCEL, RunPanel(0, [&](HWND main) {
              wchar_t caption[64] = L"";
              ::GetWindowTextW(main, caption, 64);
              EXPECT_EQ(title, caption);
              Click(main, IDC_MAIN_CANCEL);
            }));
}

// A second ShowDialog while a run lasts (another thread of the host) gives
// way and leaves the run's language service alone.
TEST_F(PanelDialogTest, SecondCallKeepsTheRunsLanguage) {
  ChooseLanguage(product_, "English");
  EXPECT_EQ(IDCANCEL, RunPanel(0, [&](HWND main) {
              ILanguageService* language = PanelLanguage();
              ASSERT_NE(nullptr, language) << "English is chosen";
              std::wstring english = PanelText(IDS_FILE_MONITOR);
              EXPECT_EQ(-2, ShowPanel(1));
              EXPECT_EQ(language, PanelLanguage());
              EXPECT_EQ(language, kov::panel::Run().language.Service());
              EXPECT_EQ(english, PanelText(IDS_FILE_MONITOR)) << "the service still answers";
              EXPECT_EQ(kov::panel::Run().host_folder, ProgramFolder());
              Click(main, IDC_MAIN_CANCEL);
            }));
}

// Hub message 100 closes the custom level dialog run alone, as cancelled.
TEST_F(PanelDialogTest, CloseMessageEndsTheCustomLevelDialogAlone) {
  for (int type : {4, 5}) {
    Prepare(kLevelNode, type == 4 ? kFileLevelItem : kMailLevelItem, kLevelLow);
    std::string before = FileBytes();
    EXPECT_EQ(kLevelLow + 1,
              RunPanel(type,
                       [](HWND) {
                         HubClient hub;
                         ASSERT_NE(0, hub.Open(ProgramFolder().c_str(), "PanelCloser.exe", nullptr));
                         EXPECT_EQ(0, hub.SendToConnection(kMsgClosePanel, nullptr, 0, kPanelClientName));
                       }))
        << "type " << type;
    EXPECT_EQ(before, FileBytes()) << "type " << type;
  }
}

TEST_F(PanelDialogTest, SecondPanelGivesWayAndHubMessageCloses) {
  for (bool noted_in_ini : {false, true}) {
    std::string before = FileBytes();
    int second = 0;
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    std::string ini = std::string(temp) + kPanelInstanceName;
    int result = RunPanel(0, [&](HWND main) {
      EXPECT_TRUE(::GetPropA(main, kPanelInstanceName)) << "the running panel is marked";
      if (noted_in_ini) {
        char value[32];
        wsprintfA(value, "%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(main)));
        ::WritePrivateProfileStringA("HWND", "OPTION", value, ini.c_str());
      }
      second = ShowPanel(1);
      // The hub tells the panel to close: it ends as cancelled.
      HubClient hub;
      ASSERT_NE(0, hub.Open(ProgramFolder().c_str(), "PanelCloser.exe", nullptr));
      EXPECT_EQ(0, hub.SendToConnection(kMsgClosePanel, nullptr, 0, kPanelClientName));
    });
    ::DeleteFileA(ini.c_str());
    EXPECT_EQ(-2, second) << "INI " << noted_in_ini;
    EXPECT_EQ(IDCANCEL, result) << "INI " << noted_in_ini;
    EXPECT_EQ(before, FileBytes()) << "nothing written, INI " << noted_in_ini;
  }
  EXPECT_TRUE(sink_.HeardBeforeMarker().empty());
  // Everything was released: a new run starts.
  EXPECT_EQ(IDCANCEL, RunPanel(0, [](HWND main) { Click(main, IDC_MAIN_CANCEL); }));
}

// Another program changes the levels and says so: the pages show the new
// levels; cancelling writes nothing more.
TEST_F(PanelDialogTest, SettingsChangedElsewhereReloadPages) {
  int result = RunPanel(0, [&](HWND main) {
    // The mail page has been shown; the file page has not (its window comes
    // with its first showing, from the items as they are then).
    SelectPage(main, kMailPage);
    HWND mail_slider = Control(main, IDC_MAIL_SLIDER, false);
    ASSERT_NE(0, ::GetWindowLongW(mail_slider, GWL_STYLE) & WS_VISIBLE);
    SelectPage(main, kOverviewPage);
    ASSERT_FALSE(Control(main, IDC_FILE_SLIDER, false));
    // The panel's run has the item reader open; the other program's write goes through it too.
    ASSERT_TRUE(Store(kLevelNode, kFileLevelItem, kLevelLow));
    ASSERT_TRUE(Store(kLevelNode, kMailLevelItem, kLevelCustom));
    std::string before = FileBytes();
    HubClient other;
    ASSERT_NE(0, other.Open(ProgramFolder().c_str(), "VnConfigTool.exe", nullptr));
    const uint32_t words[2] = {kMonitorFile, kMonitorFile};
    EXPECT_EQ(0, other.SendToConnection(kMsgRulesChanged, words, sizeof(words), kPanelClientName));
    // The mail monitor's custom level hides its slider.
    EXPECT_EQ(0, ::GetWindowLongW(mail_slider, GWL_STYLE) & WS_VISIBLE);
    // The overview names both new levels (the shown page's is posted).
    auto label_is = [&](int label, int level) {
      wchar_t text[256] = L"";
      ::GetWindowTextW(Control(main, label), text, 256);
      return PanelText(LevelLabelString(level)) == text;
    };
    EXPECT_TRUE(label_is(IDC_FILE_LEVEL_LABEL, kLevelLow));
    EXPECT_TRUE(WaitUntil(20000, [&] { return label_is(IDC_MAIL_LEVEL_LABEL, kLevelCustom); }));
    SelectPage(main, kFilePage);
    HWND file_slider = Control(main, IDC_FILE_SLIDER, false);
    EXPECT_EQ(kLevelLow, ::SendMessageW(file_slider, TBM_GETPOS, 0, 0));
    Click(main, IDC_MAIN_CANCEL);
    EXPECT_EQ(before, FileBytes());
  });
  EXPECT_EQ(IDCANCEL, result);
}

TEST_F(PanelDialogTest, OnlyTheMailMonitorInstalled) {
  Install("0", "1", "0");
  int result = RunPanel(1, [](HWND main) {
    EXPECT_EQ((std::vector<std::wstring>{L"计算机监控", L"邮件监控"}), TreeTexts(main));
    EXPECT_EQ((std::vector<int>{8, 12}), TreeImages(main));
    // Type 1 asked for the file page: the overview shows, with the mail row only.
    EXPECT_TRUE(Control(main, IDC_MAIL_ENABLE));
    EXPECT_FALSE(Control(main, IDC_FILE_ENABLE));
    EXPECT_FALSE(Control(main, IDC_FILE_SLIDER, false));
    Click(main, IDC_MAIN_CANCEL);
  });
  EXPECT_EQ(IDCANCEL, result);
}

// Every tree text fits the tree's width in both languages: no horizontal
// scroll bar ("Computer Monitor" is the widest).
TEST_F(PanelDialogTest, TreeTextsFitInBothLanguages) {
  for (const char* language : {"Chinese", "English"}) {
    ChooseLanguage(product_, language);
    EXPECT_EQ(IDCANCEL,
              RunPanel(0,
                       [&](HWND main) {
                         HWND tree = ::GetDlgItem(main, IDC_MONITOR_TREE);
                         RECT client;
                         ::GetClientRect(tree, &client);
                         int items = 0;
                         for (HTREEITEM item = TreeView_GetRoot(tree); item;
                              item = TreeView_GetNextVisible(tree, item)) {
                           RECT text = {};
                           std::memcpy(&text, &item,
                                       sizeof(item));  // the item goes in, its rectangle comes out
                           ASSERT_TRUE(
                               ::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)));
                           EXPECT_LE(text.right, client.right) << language << " item " << items;
                           ++items;
                         }
                         EXPECT_EQ(4, items) << language;
                         EXPECT_EQ(0, ::GetWindowLongW(tree, GWL_STYLE) & WS_HSCROLL) << language;
                         if (std::string(language) == "English") {
                           EXPECT_EQ((std::vector<std::wstring>{L"Computer Monitor", L"File Monitor",
                                                                L"Mail Monitor", L"Web Monitor"}),
                                     TreeTexts(main));
                         }
                         Click(main, IDC_MAIN_CANCEL);
                       }))
        << language;
  }
}

TEST_F(PanelDialogTest, TreeImagesAndIcon) {
  EXPECT_EQ(IDCANCEL, RunPanel(0, [](HWND main) {
              EXPECT_EQ((std::vector<int>{8, 9, 12, 13}), TreeImages(main));
              HIMAGELIST images = TreeView_GetImageList(::GetDlgItem(main, IDC_MONITOR_TREE), TVSIL_NORMAL);
              EXPECT_EQ(14, ::ImageList_GetImageCount(images));
              int width = 0, height = 0;
              EXPECT_TRUE(::ImageList_GetIconSize(images, &width, &height));
              EXPECT_EQ(16, width);
              EXPECT_EQ(16, height);
              EXPECT_TRUE(::SendMessageW(main, WM_GETICON, ICON_BIG, 0));
              Click(main, IDC_MAIN_CANCEL);
            }));
}

TEST_F(PanelDialogTest, ApplyWritesChangesAndAnnouncesMonitors) {
  struct Case {
    const char* name;
    int type;
    std::function<void(HWND)> change;
    int finish;                   // button pressed at the end
    std::vector<uint32_t> items;  // items of {0x4002, 2} that the change turns over
    std::vector<uint32_t> broadcasts;
  };
  const Case cases[] = {
      {"apply without change", 0, [](HWND) {}, IDC_MAIN_APPLY, {}, {}},
      {"overview switches only",
       0,
       [](HWND main) {
         Click(main, IDC_FILE_ENABLE);
         Click(main, IDC_MAIL_ENABLE);
         Click(main, IDC_WEB_ENABLE);
       },
       IDC_MAIN_APPLY,
       {100, 200, 400},
       {}},
      {"file and web with OK",
       1,
       [](HWND main) {
         Click(main, IDC_CHECK_1066);
         SelectPage(main, 3);
         Click(main, IDC_CHECK_1037);
       },
       IDC_MAIN_OK,
       {103, 405},
       {0x20, 0x80}},
  };
  for (const Case& c : cases) {
    std::string before = FileBytes();
    std::vector<int32_t> old_values;
    for (uint32_t item : c.items) old_values.push_back(After(kCurrentNode, item));
    g_CfgMamanger.Uninitialize();
    bool apply_enabled = false;
    int result = RunPanel(c.type, [&](HWND main) {
      c.change(main);
      // The pages post "something changed" to the main dialog: a change
      // enables Apply once the panel's thread has taken that message.
      apply_enabled = WaitUntil(c.items.empty() ? 0 : 20000, [&] {
        return ::IsWindowEnabled(::GetDlgItem(main, IDC_MAIN_APPLY)) != FALSE;
      });
      Click(main, c.finish);
      if (c.finish == IDC_MAIN_APPLY) {
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(main, IDC_MAIN_APPLY))) << c.name;
        Click(main, IDC_MAIN_CANCEL);
      }
    });
    EXPECT_EQ(c.finish == IDC_MAIN_OK ? IDOK : IDCANCEL, result) << c.name;
    EXPECT_EQ(!c.items.empty(), apply_enabled) << c.name;
    if (c.items.empty()) {
      EXPECT_EQ(before, FileBytes()) << c.name << ": nothing written";
    }
    for (size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(old_values[i] ? 0 : 1, After(kCurrentNode, c.items[i])) << c.name << " item " << c.items[i];
    }
    g_CfgMamanger.Uninitialize();
    EXPECT_EQ(c.broadcasts, sink_.HeardBeforeMarker()) << c.name;
  }
}

// What Apply wrote is no change for the OK that follows: one broadcast.
TEST_F(PanelDialogTest, ApplyThenOkAnnouncesOnce) {
  const struct {
    const char* name;
    int type;
    int check;  // a check box of the page's first sub page
    uint32_t bit;
  } cases[] = {
      {"file", 1, IDC_CHECK_1066, kMonitorFile},
      {"mail", 2, IDC_CHECK_1061, kMonitorMail},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IDOK, RunPanel(c.type,
                             [&](HWND main) {
                               Click(main, c.check);
                               EXPECT_TRUE(WaitUntil(20000, [&] {
                                 return ::IsWindowEnabled(::GetDlgItem(main, IDC_MAIN_APPLY)) != FALSE;
                               })) << c.name;
                               Click(main, IDC_MAIN_APPLY);
                               Click(main, IDC_MAIN_OK);
                             }))
        << c.name;
    g_CfgMamanger.Uninitialize();
    EXPECT_EQ(std::vector<uint32_t>{c.bit}, sink_.HeardBeforeMarker()) << c.name;
  }
}

// The write counter in the configuration file's header: one more per commit.
uint32_t Generation(const std::string& bytes) {
  uint32_t generation = 0;
  if (bytes.size() >= 28) memcpy(&generation, bytes.data() + 24, sizeof(generation));
  return generation;
}

TEST_F(PanelDialogTest, ApplyWritesEveryChangeInOneCommitOrNothing) {
  // A level change: the level and the preset's switches, in one commit.
  uint32_t generation = Generation(FileBytes());
  EXPECT_EQ(IDCANCEL, RunPanel(1, [](HWND main) {
              MoveSlider(main, IDC_FILE_SLIDER, kLevelHigh);
              Click(main, IDC_MAIN_APPLY);
              EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(main, IDC_MAIN_APPLY)));
              Click(main, IDC_MAIN_CANCEL);
            }));
  EXPECT_EQ(generation + 1, Generation(FileBytes())) << "one commit for the whole apply";
  EXPECT_EQ(kLevelHigh, After(kLevelNode, kFileLevelItem));
  g_CfgMamanger.Uninitialize();
  EXPECT_EQ(std::vector<uint32_t>{kMonitorFile}, sink_.HeardBeforeMarker());

  // The commit fails (another program holds the file the new configuration
  // is written to): one box, nothing written or announced, Apply stays; once
  // the file is free, the next Apply writes it all (the second tab's word too).
  const std::string temporary = product_.DataFile("VnConfig.cfg") + ".new";
  messages_.clear();
  std::string before = FileBytes();
  ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
  const int32_t word = Stored(kCurrentNode, 116);
  g_CfgMamanger.Uninitialize();
  EXPECT_EQ(IDCANCEL, RunPanel(1, [&](HWND main) {
              ScopedFile held(::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
              ASSERT_TRUE(static_cast<bool>(held));
              MoveSlider(main, IDC_FILE_SLIDER, kLevelLow);
              Click(main, IDC_FORCE_KILL);
              Click(main, IDC_MAIN_APPLY);
              EXPECT_EQ(before, FileBytes()) << "nothing written";
              EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(main, IDC_MAIN_APPLY)));
              EXPECT_TRUE(sink_.HeardBeforeMarker().empty()) << "nothing announced";
              held.Reset();
              ::DeleteFileA(temporary.c_str());
              Click(main, IDC_MAIN_APPLY);
              EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(main, IDC_MAIN_APPLY)));
              Click(main, IDC_MAIN_CANCEL);
            }));
  ASSERT_EQ(1u, messages_.size());
  // The box names the apply's first write: the second tab's word, taken before the page's rows.
  EXPECT_EQ(ConfigErrorText(kCurrentNode, 116, true), messages_[0]);
  EXPECT_EQ(Generation(before) + 1, Generation(FileBytes()));
  EXPECT_EQ(kLevelLow, After(kLevelNode, kFileLevelItem));
  EXPECT_EQ(static_cast<uint32_t>(word) ^ kUseForceKill, static_cast<uint32_t>(Stored(kCurrentNode, 116)));
  for (const SettingBinding* row = g_FileEngineBindings; !IsTableEnd(*row); ++row) {
    if (row->node != kFileSwitchNode) continue;
    EXPECT_EQ(Stored(kFileSwitchPresetNodes[2], row->item), Stored(kFileSwitchNode, row->item))
        << "switch " << row->item;
  }
  g_CfgMamanger.Uninitialize();
  EXPECT_EQ(std::vector<uint32_t>{kMonitorFile}, sink_.HeardBeforeMarker());
  EXPECT_FALSE(kov_test::FileExists(temporary));
}

TEST_F(PanelDialogTest, LevelSliderCopiesPresetsOnlyForNewLevels) {
  const uint32_t* const kHigh = kFileSwitchPresetNodes[0];
  // Medium, low, medium: back at the applied level, nothing to copy.
  std::string before = FileBytes();
  EXPECT_EQ(IDOK, RunPanel(1, [](HWND main) {
              MoveSlider(main, IDC_FILE_SLIDER, kLevelLow);
              MoveSlider(main, IDC_FILE_SLIDER, kLevelMedium);
              Click(main, IDC_MAIN_OK);
            }));
  EXPECT_EQ(before, FileBytes());
  EXPECT_TRUE(sink_.HeardBeforeMarker().empty());

  // High and Apply: every switch the high preset sets differently, and the level.
  std::vector<std::pair<uint32_t, int32_t>> expected;
  ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
  int differing = 0;
  for (const SettingBinding* row = g_FileEngineBindings; !IsTableEnd(*row); ++row) {
    if (row->node != kFileSwitchNode) continue;
    int32_t high = Stored(kHigh, row->item);
    differing += high != Stored(kFileSwitchNode, row->item) ? 1 : 0;
    expected.push_back({row->item, high});
  }
  g_CfgMamanger.Uninitialize();
  ASSERT_GT(differing, 0) << "the default configuration's high preset differs from its current switches";
  EXPECT_EQ(IDCANCEL, RunPanel(1, [](HWND main) {
              MoveSlider(main, IDC_FILE_SLIDER, kLevelHigh);
              Click(main, IDC_MAIN_APPLY);
              Click(main, IDC_MAIN_CANCEL);
            }));
  EXPECT_EQ(kLevelHigh, After(kLevelNode, kFileLevelItem));
  for (const auto& item : expected)
    EXPECT_EQ(item.second, After(kFileSwitchNode, item.first)) << "switch " << item.first;
  g_CfgMamanger.Uninitialize();
  EXPECT_EQ(std::vector<uint32_t>{kMonitorFile}, sink_.HeardBeforeMarker());
}

// The default-level and custom-level buttons of the file page.
TEST_F(PanelDialogTest, LevelButtons) {
  // The custom level dialog the custom-level button opens on the panel's thread.
  auto custom_dialog = [](HWND main) {
    DWORD thread_id = ::GetWindowThreadProcessId(main, nullptr);
    ScopedHandle thread(::OpenThread(SYNCHRONIZE, FALSE, thread_id));
    return kov_test::WaitForThreadWindow(
        thread_id, thread.Get(), [](HWND window) { return ::GetDlgItem(window, IDC_RESET) != nullptr; });
  };
  struct Case {
    const char* name;
    int32_t stored_level;
    std::function<void(HWND)> drive;
    int32_t level;           // item 10 afterwards
    const uint32_t* preset;  // the switches then hold this preset, or null: untouched
    std::vector<uint32_t> broadcasts;
  };
  const Case cases[] = {
      {"default at medium changes nothing",
       kLevelMedium,
       [](HWND main) {
         EXPECT_FALSE(::IsWindowEnabled(Control(main, IDC_FILE_DEFAULT)));
         Click(main, IDC_FILE_DEFAULT);
         Click(main, IDC_MAIN_OK);
       },
       kLevelMedium,
       nullptr,
       {}},
      {"default at custom shows medium and copies it",
       kLevelCustom,
       [](HWND main) {
         EXPECT_FALSE(Control(main, IDC_FILE_SLIDER)) << "custom level: slider hidden";
         Click(main, IDC_FILE_DEFAULT);
         HWND slider = Control(main, IDC_FILE_SLIDER);
         ASSERT_TRUE(slider);
         EXPECT_EQ(kLevelMedium, ::SendMessageW(slider, TBM_GETPOS, 0, 0));
         Click(main, IDC_MAIN_OK);
       },
       kLevelMedium,
       kFileSwitchPresetNodes[1],
       {kMonitorFile}},
      {"custom level dialog reset to high is written at once",
       kLevelMedium,
       [&](HWND main) {
         ::PostMessageW(Control(main, IDC_FILE_CUSTOM), BM_CLICK, 0, 0);
         HWND dialog = custom_dialog(main);
         ASSERT_TRUE(dialog);
         HWND combo = ::GetDlgItem(dialog, IDC_RESET_LEVEL);
         ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
         ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_RESET_LEVEL, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(combo));
         Click(dialog, IDC_RESET);
         Click(dialog, IDC_USER_OK);
         HWND slider = Control(main, IDC_FILE_SLIDER);
         ASSERT_TRUE(slider);
         EXPECT_EQ(kLevelHigh, ::SendMessageW(slider, TBM_GETPOS, 0, 0));
         Click(main, IDC_MAIN_CANCEL);
       },
       kLevelHigh,
       kFileSwitchPresetNodes[0],
       {kMonitorFile}},
  };
  const Case pending = {"slider to high, custom level dialog untouched, apply",
                        kLevelMedium,
                        [&](HWND main) {
                          MoveSlider(main, IDC_FILE_SLIDER, kLevelHigh);
                          ::PostMessageW(Control(main, IDC_FILE_CUSTOM), BM_CLICK, 0, 0);
                          HWND dialog = custom_dialog(main);
                          ASSERT_TRUE(dialog);
                          Click(dialog, IDC_USER_OK);
                          Click(main, IDC_MAIN_APPLY);
                          Click(main, IDC_MAIN_CANCEL);
                        },
                        kLevelHigh,
                        kFileSwitchPresetNodes[0],
                        {kMonitorFile}};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back(pending);
  for (const Case& c : all) {
    Prepare(kLevelNode, kFileLevelItem, c.stored_level);
    std::string before = FileBytes();
    RunPanel(1, c.drive);
    if (!c.preset) {
      EXPECT_EQ(before, FileBytes()) << c.name;
    }
    EXPECT_EQ(c.level, After(kLevelNode, kFileLevelItem)) << c.name;
    for (const SettingBinding* row = g_FileEngineBindings; c.preset && !IsTableEnd(*row); ++row) {
      if (row->node != kFileSwitchNode) continue;
      EXPECT_EQ(After(c.preset, row->item), After(kFileSwitchNode, row->item))
          << c.name << " switch " << row->item;
    }
    g_CfgMamanger.Uninitialize();
    EXPECT_EQ(c.broadcasts, sink_.HeardBeforeMarker()) << c.name;
  }
}

TEST_F(PanelDialogTest, IncrementalScanWordFollowsItsCheckBoxes) {
  struct Case {
    const char* name;
    int32_t stored;
    std::vector<int> clicks;
    int32_t expected;
  };
  const Case cases[] = {
      {"incremental off drops create and modify", static_cast<int32_t>(0x80000011u), {IDC_INCREMENTAL}, 0},
      {"force kill alone", 0, {IDC_FORCE_KILL}, 0x100000},
      {"incremental on with create", 0, {IDC_INCREMENTAL, IDC_ON_CREATE}, static_cast<int32_t>(0x80000010u)},
  };
  for (const Case& c : cases) {
    Prepare(kCurrentNode, 116, c.stored);
    EXPECT_EQ(IDOK, RunPanel(1,
                             [&](HWND main) {
                               for (int id : c.clicks) Click(main, id);
                               Click(main, IDC_MAIN_OK);
                             }))
        << c.name;
    EXPECT_EQ(c.expected, After(kCurrentNode, 116)) << c.name;
    g_CfgMamanger.Uninitialize();
    EXPECT_EQ(std::vector<uint32_t>{kMonitorFile}, sink_.HeardBeforeMarker()) << c.name;
  }
}

// Without item 116 the page works with incremental scanning on, and OK
// without a change writes no word.
TEST_F(PanelDialogTest, MissingIncrementalWordReadsAsIncrementalScanning) {
  g_CfgMamanger.Uninitialize();
  std::string text = kov_test::ReadFileText(KOV_DEFAULT_CONFIG_FILE);
  size_t line = text.find("\n116 = ");
  ASSERT_NE(std::string::npos, line);
  text.erase(line + 1, text.find('\n', line + 1) - line);
  ConfigTree tree;
  std::string error;
  ASSERT_TRUE(ParseConfigText(text, &tree, &error)) << error;
  ASSERT_EQ(kCfgOk, ConfigStore::Replace(product_.DataFile("VnConfig.cfg"), tree));
  ASSERT_EQ(kMissing, After(kCurrentNode, 116));
  g_CfgMamanger.Uninitialize();
  bool incremental = false;
  EXPECT_EQ(IDOK, RunPanel(1, [&](HWND main) {
              HWND box = Control(main, IDC_INCREMENTAL, false);
              ASSERT_TRUE(box);
              incremental = ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
              EXPECT_TRUE(::IsWindowEnabled(Control(main, IDC_ON_CREATE, false)));
              Click(main, IDC_MAIN_OK);
            }));
  EXPECT_TRUE(incremental);
  EXPECT_EQ(kMissing, After(kCurrentNode, 116)) << "nothing changed, nothing written";
}

TEST_F(PanelDialogTest, FixedActionSwitchKeepsActionsAtIgnore) {
  Prepare(kFixedActionNode, kFixedActionItem, 1);
  ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
  const uint32_t kActions[] = {101, 102, 109, 208, 209, 217};
  std::vector<int32_t> before;
  for (uint32_t item : kActions) before.push_back(Stored(kCurrentNode, item));
  g_CfgMamanger.Uninitialize();
  struct Shown {
    int page, control, index;
  };
  const Shown kShown[] = {{1, IDC_ACTION, 3}, {1, IDC_CLEAN_FAILED, 2}, {1, IDC_SUSPECT_ACTION, 3},
                          {2, IDC_ACTION, 3}, {2, IDC_CLEAN_FAILED, 2}, {2, IDC_SUSPECT_ACTION, 3},
                          {3, IDC_ACTION, 1}};
  EXPECT_EQ(IDOK, RunPanel(1, [&](HWND main) {
              for (const Shown& shown : kShown) {
                SelectPage(main, shown.page);
                HWND combo = Control(main, shown.control);
                ASSERT_TRUE(combo) << "page " << shown.page << " control " << shown.control;
                EXPECT_EQ(shown.index, ::SendMessageW(combo, CB_GETCURSEL, 0, 0)) << "page " << shown.page;
                EXPECT_FALSE(::IsWindowEnabled(combo))
                    << "page " << shown.page << " control " << shown.control;
              }
              SelectPage(main, 1);
              Click(main, IDC_CHECK_1066);
              SelectPage(main, 2);
              Click(main, IDC_CHECK_1061);
              Click(main, IDC_MAIN_OK);
            }));
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(before[i], After(kCurrentNode, kActions[i])) << kActions[i];
}

// The custom level dialog alone (type 4: file monitor).
TEST_F(PanelDialogTest, CustomLevelResetCancelAndLocks) {
  const uint32_t* const kMedium = kFileSwitchPresetNodes[1];
  const uint32_t* const kHigh = kFileSwitchPresetNodes[0];
  auto list_window = [](HWND dialog) {
    return ::GetDlgItem(::GetDlgItem(dialog, kPropertyListPlaceholder + 1), kItemWindowId);
  };
  // Toggles the first switch of the list, as the keyboard does.
  auto toggle = [&](HWND dialog) {
    HWND items = list_window(dialog);
    ::SendMessageW(items, WM_KEYDOWN, VK_HOME, 0);
    ::SendMessageW(items, WM_KEYDOWN, VK_DOWN, 0);
    ::SendMessageW(items, WM_KEYDOWN, VK_SPACE, 0);
  };
  auto choose = [](HWND dialog, int index) {
    HWND combo = ::GetDlgItem(dialog, IDC_RESET_LEVEL);
    ::SendMessageW(combo, CB_SETCURSEL, index, 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_RESET_LEVEL, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(combo));
  };

  struct Case {
    const char* name;
    int32_t stored_level;
    std::function<void(HWND)> drive;
    int result;
    bool writes;
  };
  const Case cases[] = {
      {"reset to the current level, untouched", kLevelMedium,
       [&](HWND d) {
         Click(d, IDC_RESET);
         Click(d, IDC_USER_OK);
       },
       kLevelMedium + 1, false},
      {"toggle and cancel", kLevelLow,
       [&](HWND d) {
         toggle(d);
         Click(d, IDC_USER_CANCEL);
       },
       kLevelLow + 1, false},
      {"toggle and OK is custom", kLevelMedium,
       [&](HWND d) {
         toggle(d);
         Click(d, IDC_USER_OK);
       },
       kLevelCustom + 1, true},
      {"toggle, reset to medium, OK", kLevelLow,
       [&](HWND d) {
         toggle(d);
         choose(d, 1);
         Click(d, IDC_RESET);
         Click(d, IDC_USER_OK);
       },
       kLevelMedium + 1, true},
  };
  for (const Case& c : cases) {
    Prepare(kLevelNode, kFileLevelItem, c.stored_level);
    std::string before = FileBytes();
    EXPECT_EQ(c.result, RunPanel(4, c.drive)) << c.name;
    EXPECT_EQ(!c.writes, before == FileBytes()) << c.name;
    EXPECT_EQ(c.stored_level, After(kLevelNode, kFileLevelItem))
        << c.name << ": alone, the level is not written";
    g_CfgMamanger.Uninitialize();
  }
  // After the reset to medium every unlocked switch holds the medium preset.
  for (const SettingBinding* row = g_FileEngineBindings; !IsTableEnd(*row); ++row) {
    if (row->node != kFileSwitchNode) continue;
    EXPECT_EQ(After(kMedium, row->item), After(kFileSwitchNode, row->item)) << "switch " << row->item;
  }

  // A locked switch that the high preset would change stays as it is.
  uint32_t locked = 0;
  int32_t kept = 0;
  for (const SettingBinding* row = g_FileEngineBindings; !IsTableEnd(*row) && !locked; ++row) {
    if (row->node == kFileSwitchNode && After(kHigh, row->item) != After(kFileSwitchNode, row->item)) {
      locked = row->item;
      kept = After(kFileSwitchNode, row->item);
    }
  }
  ASSERT_NE(0u, locked);
  ASSERT_TRUE(Lock(kFileSwitchNode, locked));
  g_CfgMamanger.Uninitialize();
  EXPECT_EQ(kLevelHigh + 1, RunPanel(4, [&](HWND d) {
              choose(d, 0);
              Click(d, IDC_RESET);
              Click(d, IDC_USER_OK);
            }));
  EXPECT_EQ(kept, After(kFileSwitchNode, locked));
  g_CfgMamanger.Uninitialize();

  // Type 5: the mail monitor's dialog, starting from the mail monitor's level.
  Prepare(kLevelNode, kMailLevelItem, kLevelLow);
  std::wstring title;
  EXPECT_EQ(kLevelLow + 1, RunPanel(5, [&](HWND d) {
              wchar_t text[64] = L"";
              ::GetWindowTextW(d, text, 64);
              title = text;
              Click(d, IDC_USER_CANCEL);
            }));
  EXPECT_EQ(L"邮件监控", title);
}

TEST_F(PanelDialogTest, PageButtonsOpenTheListEditorAndTheMailPorts) {
  InstallOutsideEditors();
  struct Case {
    const char* name;
    int page;
    int button;
    const wchar_t* title;  // the editor's window title
  };
  const Case cases[] = {
      {"file monitor exclusions", 1, IDC_FILE_EXCLUSIONS, L"文件监控白名单设置"},
      {"mail ports", 2, IDC_MAIL_PORTS, L"端口设置"},
  };
  for (const Case& c : cases) {
    bool opened = false;
    RunPanel(1, [&](HWND main) {
      HWND editor = OpenEditor(main, c.page, c.button);
      opened = editor != nullptr;
      if (!editor) return;
      wchar_t title[64] = {};
      ::GetWindowTextW(editor, title, 64);
      // A title handed over as ANSI text reads back in the process's code page.
      const std::wstring expected = c.title, as_ansi = ToWide(FromWide(expected));
      EXPECT_TRUE(title == expected || title == as_ansi) << c.name;
      ::SendMessageW(editor, WM_COMMAND, IDCANCEL, 0);
      Click(main, IDC_MAIN_CANCEL);
    });
    EXPECT_TRUE(opened) << c.name;
  }
}

// What the panel asked to open as help, from any thread.
class HelpRecorder {
 public:
  HelpRecorder() { SetHelpOpener(&HelpRecorder::Open); }
  ~HelpRecorder() { SetHelpOpener(nullptr); }

  // The next target asked for; empty when none came within 20 s.
  std::string Next() {
    std::unique_lock<std::mutex> lock(lock_);
    opened_.wait_for(lock, std::chrono::seconds(20), [] { return !targets_.empty(); });
    if (targets_.empty()) return std::string();
    std::string target = targets_.front();
    targets_.erase(targets_.begin());
    return target;
  }
  static bool Empty() {
    std::lock_guard<std::mutex> lock(lock_);
    return targets_.empty();
  }

 private:
  static void Open(HWND, const std::string& target) {
    std::lock_guard<std::mutex> lock(lock_);
    targets_.push_back(target);
    opened_.notify_all();
  }
  static std::mutex lock_;
  static std::condition_variable opened_;
  static std::vector<std::string> targets_;
};
std::mutex HelpRecorder::lock_;
std::condition_variable HelpRecorder::opened_;
std::vector<std::string> HelpRecorder::targets_;

// A key typed on a control: it goes through the panel's own message loop.
void PostKey(HWND control, WPARAM key) { ::PostMessageW(control, WM_KEYDOWN, key, 1); }

// F1 on a control: the system sends WM_HELP to the focused control.
void PressF1(HWND control) {
  HELPINFO info = {};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = ::GetDlgCtrlID(control);
  info.hItemHandle = control;
  ::SendMessageW(control, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// With English chosen, help is the language's help file in the language
// folder, opened at the shown page's topic, by the Help button and by F1 on
// a control of the page. Without the file nothing opens.
TEST_F(PanelDialogTest, HelpOpensTheShownPagesTopic) {
  const std::string help_file = InstallEnglishHelp();
  ASSERT_FALSE(help_file.empty());

  struct Case {
    int page;
    bool by_f1;   // else the Help button
    int control;  // F1 goes to this control of the page
    const char* topic;
  };
  const Case cases[] = {
      {kOverviewPage, false, 0, "::/monitorsettingmain.htm"},
      {kFilePage, true, IDC_CHECK_1037, "::/monitorsettingfile.htm"},
      {kMailPage, false, 0, "::/monitorsettingemail.htm"},
      {kWebPage, true, IDC_CHECK_1061, "::/monitorsettingweb.htm"},
  };
  HelpRecorder help;
  EXPECT_EQ(IDCANCEL, RunPanel(0, [&](HWND main) {
              for (const Case& c : cases) {
                SelectPage(main, c.page);
                if (c.by_f1) {
                  HWND control = Control(main, c.control);
                  ASSERT_TRUE(control) << "page " << c.page;
                  PressF1(control);
                } else {
                  Click(main, IDC_MAIN_HELP);
                }
                EXPECT_EQ(help_file + c.topic, help.Next())
                    << "page " << c.page << (c.by_f1 ? " F1" : " button");
              }
              ::DeleteFileA(help_file.c_str());
              Click(main, IDC_MAIN_HELP);  // sent: handled before it returns
              EXPECT_TRUE(HelpRecorder::Empty()) << "no help file, no help";
              Click(main, IDC_MAIN_CANCEL);
            }));
}

// On the secure desktop of Winlogon no help opens: the help file is empty
// there, and the default one elsewhere.
struct WinlogonHelp {
  std::string file;
  bool switched = false;
};

DWORD WINAPI HelpFileOnWinlogon(void* context) {
  auto* result = static_cast<WinlogonHelp*>(context);
  HDESK desktop = ::CreateDesktopW(L"Winlogon", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desktop) return 1;
  result->switched = ::SetThreadDesktop(desktop) != FALSE;
  result->file = PanelHelpFile("C:\\Host", nullptr);
  ::CloseDesktop(desktop);
  return 0;
}

TEST(PanelHelpFile, NoneOnTheWinlogonDesktop) {
  WinlogonHelp result;
  ScopedHandle thread(::CreateThread(nullptr, 0, HelpFileOnWinlogon, &result, 0, nullptr));
  ASSERT_TRUE(thread);
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread.Get(), 30000));
  ASSERT_TRUE(result.switched);
  EXPECT_EQ("", result.file);
  EXPECT_EQ("C:\\Host\\Language\\English.chm", PanelHelpFile("C:\\Host", nullptr));
}

// Enter and Escape typed on a page never close the panel. In the custom
// level dialog neither key
// closes it: a switch toggled before them is still kept by OK.
TEST_F(PanelDialogTest, EnterAndEscapeNeverCloseAPageOrTheCustomLevel) {
  ASSERT_FALSE(InstallEnglishHelp().empty());
  HelpRecorder help;
  std::string before = FileBytes();
  EXPECT_EQ(IDCANCEL, RunPanel(1, [&](HWND main) {
              HWND check = Control(main, IDC_CHECK_1037);
              ASSERT_TRUE(check);
              PostKey(check, VK_RETURN);
              PostKey(check, VK_ESCAPE);
              // Handled after both keys: help opening shows the panel still runs.
              ::PostMessageW(::GetDlgItem(main, IDC_MAIN_HELP), BM_CLICK, 0, 0);
              std::string target = help.Next();
              EXPECT_NE(std::string::npos, target.find("::/monitorsettingfile.htm")) << target;
              EXPECT_TRUE(::IsWindow(main));
              Click(main, IDC_MAIN_CANCEL);
            }));
  EXPECT_EQ(before, FileBytes());

  Prepare(kLevelNode, kFileLevelItem, kLevelLow);
  EXPECT_EQ(kLevelCustom + 1, RunPanel(4, [](HWND dialog) {
              HWND items = ::GetDlgItem(::GetDlgItem(dialog, kPropertyListPlaceholder + 1), kItemWindowId);
              ASSERT_TRUE(items);
              ::SendMessageW(items, WM_KEYDOWN, VK_HOME, 0);
              ::SendMessageW(items, WM_KEYDOWN, VK_DOWN, 0);
              ::SendMessageW(items, WM_KEYDOWN, VK_SPACE, 0);
              PostKey(items, VK_RETURN);
              PostKey(items, VK_ESCAPE);
              ::PostMessageW(::GetDlgItem(dialog, IDC_USER_OK), BM_CLICK, 0, 0);
            }));
}

bool HasChinese(const std::wstring& text) {
  for (wchar_t c : text) {
    if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF))
      return true;
  }
  return false;
}

std::wstring TextOf(HWND window) {
  wchar_t text[512] = L"";
  ::GetWindowTextW(window, text, 512);
  return text;
}

// The Chinese texts left on the window's caption and its own controls.
std::wstring ChineseLeft(HWND window) {
  std::wstring left;
  if (HasChinese(TextOf(window))) left += L"[caption " + TextOf(window) + L"]";
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (HasChinese(TextOf(child)))
      left += L"[" + std::to_wstring(::GetDlgCtrlID(child)) + L" " + TextOf(child) + L"]";
  }
  return left;
}

std::wstring TabText(HWND tabs, int index) {
  wchar_t text[128] = L"";
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 128;
  ::SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return text;
}

// Every window of the panel in the chosen language: no Chinese left with
// English chosen (pages, twin sub pages and editors each from their own
// block of texts), the resource texts with Chinese chosen.
TEST_F(PanelDialogTest, EveryWindowSpeaksTheChosenLanguage) {
  InstallOutsideEditors();
  struct Window {
    const char* name;
    int page;    // the tree's page it belongs to (a page's window exists once shown)
    int within;  // the control the window is found below; 0: the main dialog
    int anchor;  // a control of the window; 0: the main dialog itself
    int key;
    const wchar_t* english;
    const wchar_t* chinese;
  };
  const Window windows[] = {
      {"main dialog", kOverviewPage, 0, 0, IDC_MAIN_OK, L"&OK", L"确 定(&O)"},
      {"overview page", kOverviewPage, 0, IDC_FILE_ENABLE, IDC_FILE_ENABLE, L"File monitor", L"文件监控"},
      {"file page", kFilePage, 0, IDC_FILE_CUSTOM, IDC_FILE_EXCLUSIONS, L"Exclusions...", L"白名单设置"},
      {"mail page", kMailPage, 0, IDC_MAIL_CUSTOM, IDC_MAIL_PORTS, L"Ports...", L"端口设置"},
      {"web page", kWebPage, 0, IDC_WEB_GROUP, IDC_ACTION_LABEL, L"Malicious script:", L"发现恶意脚本时："},
      {"file first tab", kFilePage, IDC_FILE_TABS, IDC_SUSPECT_LABEL, IDC_SUSPECT_LABEL, L"Suspicious file:",
       L"发现可疑文件时："},
      {"file second tab", kFilePage, IDC_FILE_TABS, IDC_INCREMENTAL, IDC_FORCE_KILL,
       L"End virus processes by force", L"强制结束病毒进程"},
      {"mail first tab", kMailPage, IDC_MAIL_TABS, IDC_SUSPECT_LABEL, IDC_SUSPECT_LABEL, L"Suspicious mail:",
       L"发现可疑邮件时："},
      {"mail second tab", kMailPage, IDC_MAIL_TABS, IDC_CHECK_1045, IDC_CHECK_1045, L"Scan outgoing mail",
       L"扫描发送的邮件"},
  };
  struct Editor {
    const char* name;
    int type;  // 4, 5: the custom level dialog alone; else the button that opens the editor
    int page;
    int key;
    const wchar_t* english;
    const wchar_t* chinese;
    const wchar_t* english_caption;
  };
  const Editor editors[] = {
      {"file custom level", 4, 0, 3148, L"Custom level:", L"自定义级别：", L"File Monitor"},
      {"mail custom level", 5, 0, IDC_RESET, L"&Reset", L"重置", L"Mail Monitor"},
      {"mail ports", IDC_MAIL_PORTS, 2, 1078, L"&Add", L"添 加", L"Mail Ports"},
      {"list editor", IDC_FILE_EXCLUSIONS, 1, 1003, L"&Add", L"添 加", L"File Monitor Exclusions"},
  };
  for (bool english : {true, false}) {
    ChooseLanguage(product_, english ? "English" : "Chinese");
    const char* language = english ? "English: " : "Chinese: ";
    EXPECT_EQ(
        IDCANCEL,
        RunPanel(0,
                 [&](HWND main) {
                   for (const Window& w : windows) {
                     SelectPage(main, w.page);
                     HWND root = w.within ? Control(main, w.within, false) : main;
                     HWND window = w.anchor ? ::GetParent(Control(root, w.anchor, false)) : main;
                     ASSERT_TRUE(root && window) << language << w.name;
                     EXPECT_EQ(english ? w.english : w.chinese, TextOf(::GetDlgItem(window, w.key)))
                         << language << w.name;
                     if (english) {
                       EXPECT_EQ(L"", ChineseLeft(window)) << language << w.name;
                     }
                   }
                   const std::vector<std::wstring> tree = TreeTexts(main);
                   ASSERT_EQ(4u, tree.size()) << language;
                   EXPECT_EQ(english ? L"Mail Monitor" : L"邮件监控", tree[2]) << language;
                   HWND mail_tabs = Control(main, IDC_MAIL_TABS, false);
                   EXPECT_EQ(english ? L"Scanning" : L"第二页", TabText(mail_tabs, 1)) << language;
                   EXPECT_EQ(english ? L"Ask me" : L"询问用户", TextOf(Control(main, IDC_ACTION, false)))
                       << language << "the web page's action";
                   if (english) {
                     for (const std::wstring& text : tree) EXPECT_FALSE(HasChinese(text)) << language;
                     EXPECT_FALSE(HasChinese(TabText(mail_tabs, 0))) << language;
                   }
                   Click(main, IDC_MAIN_CANCEL);
                 }))
        << language;

    for (const Editor& e : editors) {
      auto check = [&](HWND window) {
        EXPECT_EQ(english ? e.english : e.chinese, TextOf(::GetDlgItem(window, e.key))) << language << e.name;
        if (english) {
          EXPECT_EQ(e.english_caption, TextOf(window)) << language << e.name;
          EXPECT_EQ(L"", ChineseLeft(window)) << language << e.name;
        }
      };
      if (e.type == 4 || e.type == 5) {
        RunPanel(e.type, [&](HWND dialog) {
          check(dialog);
          Click(dialog, IDC_USER_CANCEL);
        });
        continue;
      }
      bool opened = false;
      RunPanel(1, [&](HWND main) {
        HWND editor = OpenEditor(main, e.page, e.type);
        opened = editor != nullptr;
        if (!editor) return;
        check(editor);
        ::SendMessageW(editor, WM_COMMAND, IDCANCEL, 0);
        Click(main, IDC_MAIN_CANCEL);
      });
      EXPECT_TRUE(opened) << language << e.name;
    }
  }

  // The property list's names and descriptions, and the engine's messages.
  ui::LanguagePart part;
  part.Load();
  ASSERT_TRUE(part.Service());
  SetPanelLanguage(part.Service());
  CBaseDialog page(nullptr, nullptr, nullptr, false);
  std::wstring name, description, choices;
  page.GetPropertyText(0x2001, &name, &description, &choices);
  SetPanelLanguage(nullptr);
  EXPECT_EQ(L"查压缩文件", name) << "Chinese chosen last";
  ChooseLanguage(product_, "English");
  part.Service()->Refresh();
  SetPanelLanguage(part.Service());
  page.GetPropertyText(0x2001, &name, &description, &choices);
  SetPanelLanguage(nullptr);
  EXPECT_EQ(L"Archives", name);
  EXPECT_FALSE(HasChinese(description)) << "property description";

  // A dialog translates its own controls only: one placed inside it keeps
  // the texts its own block gave it.
  HWND outer =
      ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND own =
      ::CreateWindowExW(0, L"BUTTON", L"own", WS_CHILD, 0, 0, 10, 10, outer,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_CHECK_1037)), nullptr, nullptr);
  HWND inner = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 50, 50, outer, nullptr, nullptr, nullptr);
  HWND nested =
      ::CreateWindowExW(0, L"BUTTON", L"nested", WS_CHILD, 0, 0, 10, 10, inner,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_CHECK_1037)), nullptr, nullptr);
  TranslatePanelDialog(outer, IDD_PAGE_WEB, part.Service());
  EXPECT_EQ(L"Keep a log", TextOf(own));
  EXPECT_EQ(L"nested", TextOf(nested));
  ::DestroyWindow(outer);
}

}  // namespace
}  // namespace kov::panel::test
