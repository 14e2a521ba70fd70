// PanelPreview.exe as a person uses it: a level chosen in its combo and
// Apply write that level's preset of the file monitor's engine switches.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "catalogue.h"
#include "config_store.h"
#include "config_text.h"
#include "kov/appmgr.h"
#include "kov/cfg_manager.h"
#include "kov/debug_log.h"
#include "kov/program_folder.h"
#include "kov/ui/window.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "kov_test/thread_window.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

namespace {

// The ids are plain numbers here and must match those of the program's dialog; the combo's id also
// identifies the preview window below.
constexpr int kLevelCombo = 1002;
constexpr int kApply = 1003;

// The engine switches of the file monitor's switch node, in table order.
std::vector<int32_t> Switches(const uint32_t* node) {
  std::vector<int32_t> values;
  // Skipping the rows of other nodes but keeping table order puts the same switch at the same
  // position in each result, so two nodes can be compared as whole vectors.
  for (const kov::panel::SettingBinding* row = kov::panel::g_FileEngineBindings; !IsTableEnd(*row); ++row) {
    if (row->node == kov::panel::kFileSwitchNode)
      values.push_back(kov::g_CfgMamanger.GetItemInt(node, row->item, -99));
  }
  return values;
}

TEST(PanelPreview, ALevelChosenAloneIsWritten) {
  kov_test::ProductFolders product("Kov");
  kov::ConfigTree tree;
  std::string error;
  ASSERT_TRUE(kov::ParseConfigText(kov_test::ReadFileText(KOV_DEFAULT_CONFIG_FILE), &tree, &error)) << error;
  ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Replace(product.DataFile("VnConfig.cfg"), tree));
  ASSERT_EQ(1, kov::g_CfgMamanger.Initialize("Kov", 0));
  const std::vector<int32_t> high = Switches(kov::panel::kFileSwitchPresetNodes[0]);
  // If both were equal, the last check would pass even when Apply wrote nothing.
  ASSERT_NE(high, Switches(kov::panel::kFileSwitchNode))
      << "the high preset differs from the current switches";
  kov::g_CfgMamanger.Uninitialize();

  std::string command = "\"" + kov::ProgramFolder() + "\\PanelPreview.exe\" -noskin";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
  kov::ScopedHandle process_handle(process.hProcess);
  kov::ScopedHandle thread_handle(process.hThread);
  // The condition waits for a window that holds the combo, so another window of the same thread is
  // not mistaken for the dialog.
  HWND preview = kov_test::WaitForThreadWindow(process.dwThreadId, process.hThread, [](HWND window) {
    return ::GetDlgItem(window, kLevelCombo) != nullptr;
  });
  ASSERT_NE(nullptr, preview);
  // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the notification is sent by hand;
  // without it the preset would not be loaded. SendMessageW returns once each message is handled,
  // which keeps selection, preset copy and Apply in order.
  HWND combo = ::GetDlgItem(preview, kLevelCombo);
  ::SendMessageW(combo, CB_SETCURSEL, 0, 0);  // high
  ::SendMessageW(preview, WM_COMMAND, MAKEWPARAM(kLevelCombo, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
  ::SendMessageW(::GetDlgItem(preview, kApply), BM_CLICK, 0, 0);
  ::PostMessageW(preview, WM_COMMAND, IDCANCEL, 0);
  // After 30 seconds the program is ended, so that a stuck dialog does not outlive the test.
  if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 99);
    FAIL() << "the preview did not close";
  }

  // The configuration is initialized afresh to compare what the other process stored.
  ASSERT_EQ(1, kov::g_CfgMamanger.Initialize("Kov", 0));
  EXPECT_EQ(high, Switches(kov::panel::kFileSwitchNode)) << "Apply wrote the chosen level's preset";
  kov::g_CfgMamanger.Uninitialize();
}

}  // namespace
