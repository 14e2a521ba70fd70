// NoteSift.dll as the Notes monitor calls it: Init and Cleanup (cdecl). Init
// reads whether Notes is left out of monitoring from the configuration; with
// no configuration at all it still prepares its folder and succeeds. No
// ScanNote: the lane has no engine.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "config_store.h"
#include "kov/notesift_api.h"
#include "kov/cfg_manager.h"
#include "kov/library_export.h"
#include "kov/program_folder.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace lane {
namespace {

kov::ConfigItem Text(const std::string& text) {
  kov::ConfigItem item;
  item.type = kov::ItemType::kText;
  item.bytes = text;
  return item;
}

// A configuration whose list of programs not monitored is `not_monitored`.
kov::ConfigTree NotesConfig(const std::string& not_monitored) {
  kov::ConfigTree tree;
  tree.nodes[{1, 3}][3] = Text("Ostrel VnConfig 1");
  tree.nodes[{0xFFFFFFFF, 2, 2}][2] = Text(not_monitored);
  tree.nodes[{0xFFFFFFFF, 2, 4}][2] = Text("");
  return tree;
}

TEST(LaneNotes, InitFollowsTheMonitoringListAndCleanupSucceeds) {
  const struct {
    const char* name;
    bool configured;
    const char* not_monitored;
    int init;
  } cases[] = {
      {"no configuration", false, "", 1},
      {"Notes monitored", true, "Office", 1},
      {"Notes left out", true, "Office|Notes", 0},
  };
  for (const auto& c : cases) {
    kov_test::ProductFolders product;
    ASSERT_TRUE(::CopyFileA((kov::ProgramFolder() + "\\VNAPPMGR.DLL").c_str(),
                            product.InstallFile("VNAPPMGR.DLL").c_str(), FALSE));
    if (c.configured) {
      ASSERT_EQ(kov::kCfgOk,
                kov::ConfigStore::Replace(product.DataFile("VnConfig.cfg"), NotesConfig(c.not_monitored)))
          << c.name;
    }
    kov::ScopedLibrary library(::LoadLibraryA("NoteSift.dll"));
    auto init = kov::GetExport<kov::notesift::NoteSiftInitFn>(library.Get(), "Init");
    auto cleanup = kov::GetExport<kov::notesift::NoteSiftCleanupFn>(library.Get(), "Cleanup");
    ASSERT_TRUE(init && cleanup) << c.name;
    EXPECT_EQ(c.init, init()) << c.name;
    EXPECT_EQ(1, cleanup()) << c.name;
  }
}

}  // namespace
}  // namespace lane
