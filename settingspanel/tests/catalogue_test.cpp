// The catalogue against the suite's default configuration: every node and
// item the tables name is there, the presets of the levels differ, and the
// tables keep the monitors' switches apart.
#include <gtest/gtest.h>

#include <set>

#include "catalogue.h"
#include "installed_monitors.h"
#include "kov/ui/strings.h"
#include "panel_fixture.h"
#include "panel_resource.h"

namespace kov::panel::test {
namespace {

struct NamedTable {
  const char* name;
  SettingBinding* rows;
};
const NamedTable kTables[] = {
    {"overview", g_OverviewBindings},        {"file page", g_FileBindings},
    {"file switches", g_FileEngineBindings}, {"mail page", g_MailBindings},
    {"mail switches", g_MailEngineBindings}, {"web page", g_WebBindings},
};

std::set<uint32_t> PropertyIds(const SettingBinding* rows) {
  std::set<uint32_t> ids;
  for (const SettingBinding* row = rows; !IsTableEnd(*row); ++row) ids.insert(row->control);
  return ids;
}

std::set<uint32_t> LayoutIds(const PropertyLayoutRow* layout) {
  std::set<uint32_t> ids;
  for (const PropertyLayoutRow* row = layout; row->kind != 0; ++row) {
    if (row->kind == kLayoutCheck) ids.insert(static_cast<uint32_t>(row->property_id));
  }
  return ids;
}

using CatalogueTest = PanelConfigTest;

TEST_F(CatalogueTest, DefaultConfigurationHoldsEveryItemTheTablesName) {
  for (const NamedTable& table : kTables) {
    int rows = 0;
    for (const SettingBinding* row = table.rows; !IsTableEnd(*row); ++row, ++rows) {
      EXPECT_NE(kMissing, Stored(row->node, row->item)) << table.name << ", item " << row->item;
      for (const uint32_t* preset : row->level_nodes) {
        if (!preset) continue;
        EXPECT_NE(kMissing, Stored(preset, row->item)) << table.name << " preset, item " << row->item;
      }
    }
    EXPECT_GT(rows, 0) << table.name;
  }
  EXPECT_NE(kMissing, Stored(kFixedActionNode, kFixedActionItem));
}

TEST_F(CatalogueTest, LevelPresetsDifferSoThatALevelChangeIsVisible) {
  for (const SettingBinding* table : {g_FileEngineBindings, g_MailEngineBindings}) {
    for (int a = 0; a < 3; ++a) {
      for (int b = a + 1; b < 3; ++b) {
        int differences = 0;
        for (const SettingBinding* row = table; !IsTableEnd(*row); ++row) {
          differences += Stored(row->level_nodes[a], row->item) != Stored(row->level_nodes[b], row->item);
        }
        EXPECT_GT(differences, 0) << "levels " << a + 1 << " and " << b + 1;
      }
    }
  }
}

TEST(CatalogueTables, MonitorsKeepTheirOwnSwitches) {
  std::set<uint32_t> file = PropertyIds(g_FileEngineBindings), mail = PropertyIds(g_MailEngineBindings);
  // Every switch of a table is shown by that monitor's layout, and the other way round.
  EXPECT_EQ(file, LayoutIds(kFileLayout));
  EXPECT_EQ(mail, LayoutIds(kMailLayout));
  struct Case {
    uint32_t property;
    bool in_file, in_mail;
  } cases[] = {
      {0x2002, false, true},                                                 // mailbox
      {0x4001, true, false},                                                 // optimisation
      {0x4002, true, false}, {0x4003, true, false},  {0x200C, true, false},  // NTFS streams
      {0x2001, true, true},  {0x3004, false, false},                         // in the vocabulary, on no page
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.in_file, file.count(c.property) == 1) << std::hex << c.property;
    EXPECT_EQ(c.in_mail, mail.count(c.property) == 1) << std::hex << c.property;
  }
  // The engine-switch table names the same switches as the binding tables.
  for (size_t i = 0; i < kEngineSwitchCount; ++i) {
    const EngineSwitch& s = kEngineSwitches[i];
    EXPECT_EQ(s.file, file.count(s.property_id) == 1) << std::hex << s.property_id;
    EXPECT_EQ(s.mail, mail.count(s.property_id) == 1) << std::hex << s.property_id;
  }
}

TEST(CatalogueTables, TheTwoItem17SwitchesAreIndependentItems) {
  const SettingBinding* streams = nullptr;
  const SettingBinding* damaged = nullptr;
  for (const SettingBinding* row = g_FileEngineBindings; !IsTableEnd(*row); ++row) {
    if (row->control == 0x200C) streams = row;
    if (row->control == 0x4003) damaged = row;
  }
  ASSERT_TRUE(streams && damaged);
  EXPECT_EQ(17u, streams->item);
  EXPECT_EQ(17u, damaged->item);
  EXPECT_EQ(kFileNode, streams->node);
  EXPECT_EQ(kFileSwitchNode, damaged->node);
  for (int level = 0; level < 3; ++level) {
    EXPECT_EQ(kFilePresetNodes[level], streams->level_nodes[level]);
    EXPECT_EQ(kFileSwitchPresetNodes[level], damaged->level_nodes[level]);
  }
}

TEST(CatalogueTables, PropertyTextsAndLevelLabelsComeFromTheStringTable) {
  struct Case {
    uint32_t property;
    const wchar_t* name;
    const wchar_t* choices;
  } cases[] = {
      {0x2000, L"文件类型", L""},
      {0x200B, L".NET 格式文件", L""},
      {0x200C, L"NTFS文件流", L""},
      {0x5001, L"发现病毒时", L"询问用户|直接杀毒|直接删除|忽略"},
      {0x6001, L"杀毒失败时", L"询问|删除|忽略"},
      {0x10001, L"超时是否询问用户", L""},
      {0x1234, L"", L""},
  };
  for (const Case& c : cases) {
    const PropertyTextIds* row = FindPropertyText(c.property);
    EXPECT_EQ(std::wstring(c.name), row ? ui::LoadResourceString(row->name) : L"") << std::hex << c.property;
    EXPECT_EQ(std::wstring(c.choices), row && row->choices ? ui::LoadResourceString(row->choices) : L"")
        << std::hex << c.property;
    if (row) {
      EXPECT_FALSE(ui::LoadResourceString(row->description).empty()) << std::hex << c.property;
    }
  }
  struct Level {
    int level;
    const wchar_t* label;
  } levels[] = {{0, L"用户自定义"}, {1, L"高"}, {2, L"中"}, {3, L"低"}, {4, L"高"}, {-1, L"高"}, {7, L"高"}};
  for (const Level& l : levels)
    EXPECT_EQ(std::wstring(l.label), ui::LoadResourceString(LevelLabelString(l.level))) << l.level;
}

using InstalledMonitorsTest = PanelConfigTest;

TEST_F(InstalledMonitorsTest, MaskFollowsTheInstalledSection) {
  struct Case {
    const char* ini;
    uint32_t mask;
  } cases[] = {
      {"", 0},
      {"[INSTALLED]\r\nMONFILE=1\r\n", 0x20},
      {"[INSTALLED]\r\nMONFILE=1\r\nMONMAIL=2\r\nMONWEB=0\r\n", 0x60},
      {"[INSTALLED]\r\nMONWEB=1\r\nMONMAIL=x\r\n", 0x80},
      {"[OTHER]\r\nMONFILE=1\r\n", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(kov_test::WriteFileText(product_.DataFile("kov.ini"), c.ini));
    EXPECT_EQ(c.mask, ReadInstalledMonitors()) << c.ini;
  }
}

}  // namespace
}  // namespace kov::panel::test
