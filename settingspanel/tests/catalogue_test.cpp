// The catalogue against the suite's default configuration: every node and
// item the tables name is there, the presets of the levels differ, and the
// tables keep the monitors' switches apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "catalogue.h"
#include "installed_monitors.h"
#include "kov/ui/strings.h"
#include "panel_fixture.h"
#include "panel_resource.h"

namespace kov::panel::test {
namespace {

// Checks the static tables of the catalogue in three ways: against the default configuration,
// against each other, and against expected values written out here. The first kind reads items
// through the fixture, while the plain tests need nothing but the tables and the string resources.
// For the exact comparison, tables and layouts are turned into text and compared with text built
// or typed in the same format, so a change in a table has to be repeated here. The last test is
// separate and reads the installed monitors from an ini file.
struct NamedTable {
  const char* name;
  SettingBinding* rows;
};
// The names appear in failure messages. A table left out of this list is not checked against the
// default configuration.
const NamedTable kTables[] = {
    {"overview", g_OverviewBindings},        {"file page", g_FileBindings},
    {"file switches", g_FileEngineBindings}, {"mail page", g_MailBindings},
    {"mail switches", g_MailEngineBindings}, {"web page", g_WebBindings},
};

// Being a set, the result drops order and duplicates. Comparisons made with it show which switches
// exist, not how often or where.
std::set<uint32_t> PropertyIds(const SettingBinding* rows) {
  std::set<uint32_t> ids;
  for (const SettingBinding* row = rows; !IsTableEnd(*row); ++row) ids.insert(row->control);
  return ids;
}

// Group headings are passed over, so what remains can be compared directly with the controls of a
// binding table.
std::set<uint32_t> LayoutIds(const PropertyLayoutRow* layout) {
  std::set<uint32_t> ids;
  for (const PropertyLayoutRow* row = layout; row->kind != 0; ++row) {
    if (row->kind == kLayoutCheck) ids.insert(static_cast<uint32_t>(row->property_id));
  }
  return ids;
}

using CatalogueTest = PanelConfigTest;

// A row naming an absent item would make the page fail or show a wrong value at run time. Here it
// is reported with its table and item number.
TEST_F(CatalogueTest, DefaultConfigurationHoldsEveryItemTheTablesName) {
  for (const NamedTable& table : kTables) {
    int rows = 0;
    for (const SettingBinding* row = table.rows; !IsTableEnd(*row); ++row, ++rows) {
      EXPECT_NE(kMissing, Stored(row->node, row->item)) << table.name << ", item " << row->item;
      // The preset is looked up under the same item number as the current value, just in another
      // node.
      for (const uint32_t* preset : row->level_nodes) {
        // Rows of the plain pages have no presets, and their entries are null.
        if (!preset) continue;
        EXPECT_NE(kMissing, Stored(preset, row->item)) << table.name << " preset, item " << row->item;
      }
    }
    // Guards against a table that begins with its end row, which would pass the loop without a
    // single check.
    EXPECT_GT(rows, 0) << table.name;
  }
  // This item is named by constants and not by a table row, so the loop above does not reach it.
  EXPECT_NE(kMissing, Stored(kFixedActionNode, kFixedActionItem));
}

TEST_F(CatalogueTest, LevelPresetsDifferSoThatALevelChangeIsVisible) {
  // These two tables have all three presets in each row, so the nodes are used below without a
  // null check.
  for (const SettingBinding* table : {g_FileEngineBindings, g_MailEngineBindings}) {
    for (int a = 0; a < 3; ++a) {
      // Compares the pairs 1 and 2, 1 and 3, 2 and 3. Two equal levels would make moving the
      // slider between them do nothing.
      for (int b = a + 1; b < 3; ++b) {
        int differences = 0;
        for (const SettingBinding* row = table; !IsTableEnd(*row); ++row) {
          // The comparison counts as 0 or 1, so the sum is the number of switches on which the two
          // levels disagree.
          differences += Stored(row->level_nodes[a], row->item) != Stored(row->level_nodes[b], row->item);
        }
        EXPECT_GT(differences, 0) << "levels " << a + 1 << " and " << b + 1;
      }
    }
  }
}

TEST(CatalogueTables, MonitorsKeepTheirOwnSwitches) {
  // Taken from the binding tables, then held against the layouts and the engine-switch table, so
  // that the three sources cannot drift apart.
  std::set<uint32_t> file = PropertyIds(g_FileEngineBindings), mail = PropertyIds(g_MailEngineBindings);
  // Every switch of a table is shown by that monitor's layout, and the other way round.
  EXPECT_EQ(file, LayoutIds(kFileLayout));
  EXPECT_EQ(mail, LayoutIds(kMailLayout));
  // A few ids picked by hand, so that a mistake made alike in table and layout is still noticed.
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
    // The flags are compared with table membership in both directions: a set flag needs a row, and
    // a cleared flag needs the row to be absent.
    const EngineSwitch& s = kEngineSwitches[i];
    EXPECT_EQ(s.file, file.count(s.property_id) == 1) << std::hex << s.property_id;
    EXPECT_EQ(s.mail, mail.count(s.property_id) == 1) << std::hex << s.property_id;
  }
}

TEST(CatalogueTables, TheTwoItem17SwitchesAreIndependentItems) {
  const SettingBinding* streams = nullptr;
  const SettingBinding* damaged = nullptr;
  // The search goes by property id, because item 17 alone would match both rows.
  for (const SettingBinding* row = g_FileEngineBindings; !IsTableEnd(*row); ++row) {
    if (row->control == 0x200C) streams = row;
    if (row->control == 0x4003) damaged = row;
  }
  ASSERT_TRUE(streams && damaged);
  EXPECT_EQ(17u, streams->item);
  EXPECT_EQ(17u, damaged->item);
  // This compares addresses, not path contents. A row must point at the catalogue's own array, and
  // a copy with equal numbers would fail.
  EXPECT_EQ(kFileNode, streams->node);
  EXPECT_EQ(kFileSwitchNode, damaged->node);
  // The presets must be as separate as the current nodes, or loading a level would give one switch
  // the other's value.
  for (int level = 0; level < 3; ++level) {
    EXPECT_EQ(kFilePresetNodes[level], streams->level_nodes[level]);
    EXPECT_EQ(kFileSwitchPresetNodes[level], damaged->level_nodes[level]);
  }
}

TEST(CatalogueTables, PropertyTextsAndLevelLabelsComeFromTheStringTable) {
  // Choices are one string with its entries divided by a bar. An empty text stands for an id
  // without choices, and for 0x1234 for an id that is not known at all.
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
    // The result is null for an unknown id, so each use below tests it first.
    const PropertyTextIds* row = FindPropertyText(c.property);
    EXPECT_EQ(std::wstring(c.name), row ? ui::LoadResourceString(row->name) : L"") << std::hex << c.property;
    // A choices id of 0 means none and is not looked up in the string table.
    EXPECT_EQ(std::wstring(c.choices), row && row->choices ? ui::LoadResourceString(row->choices) : L"")
        << std::hex << c.property;
    if (row) {
      EXPECT_FALSE(ui::LoadResourceString(row->description).empty()) << std::hex << c.property;
    }
  }
  // Values outside 0 to 3 get the label of level 1, on both sides of the range.
  struct Level {
    int level;
    const wchar_t* label;
  } levels[] = {{0, L"用户自定义"}, {1, L"高"}, {2, L"中"}, {3, L"低"}, {4, L"高"}, {-1, L"高"}, {7, L"高"}};
  for (const Level& l : levels)
    EXPECT_EQ(std::wstring(l.label), ui::LoadResourceString(LevelLabelString(l.level))) << l.level;
}

using InstalledMonitorsTest = PanelConfigTest;

// The golden tables: every row of the catalogue, written out as the
// settings' own documentation gives it (node, item, control or property id,
// kind, presets, choices), so that no edit of the tables goes unnoticed.
std::string PathText(const uint32_t* path) {
  // Paths are lists of ids closed by 0. The ids are written in hex and the 0 is left out, so
  // 0x4002, 2, 0 becomes {4002 2}. A null path becomes a dash.
  if (!path) return "-";
  std::string text = "{";
  char id[16];
  for (const uint32_t* p = path; *p; ++p) {
    // The first id gets no space before it. Even eight hex digits with the space fit into the 16
    // bytes.
    snprintf(id, sizeof(id), "%s%X", p == path ? "" : " ", static_cast<unsigned>(*p));
    text += id;
  }
  return text + "}";
}

// Gives one line of text per row, in table order. A null node, preset or option list can be told
// from a filled one in the text.
std::vector<std::string> TableText(const SettingBinding* table) {
  std::vector<std::string> rows;
  for (const SettingBinding* row = table; !IsTableEnd(*row); ++row) {
    char head[96];
    // Kinds from 0x1000 up belong to property rows, whose ids are usually written in hex. So item
    // 17 gives "17 -> 0x200C kind 0x1005", while a dialog control gives "101 -> 2049 kind 9".
    snprintf(head, sizeof(head), row->kind >= 0x1000 ? " %u -> 0x%X kind 0x%X" : " %u -> %u kind %u",
             static_cast<unsigned>(row->item), static_cast<unsigned>(row->control),
             static_cast<unsigned>(row->kind));
    std::string text = PathText(row->node) + head;
    // One preset is enough to print all three, with a dash for a null one, so a half-filled row
    // does not look like a row without presets.
    if (row->level_nodes[0] || row->level_nodes[1] || row->level_nodes[2])
      text += " presets " + PathText(row->level_nodes[0]) + " " + PathText(row->level_nodes[1]) + " " +
              PathText(row->level_nodes[2]);
    if (row->options) {
      text += " [";
      // The list has no length and runs to its closing -1. That -1 is printed as well, as in [0 2
      // 3 -1], and a list without it would be read past its end.
      for (const int32_t* option = row->options;; ++option) {
        text += std::to_string(*option);
        if (*option == -1) break;
        text += " ";
      }
      text += "]";
    }
    rows.push_back(text);
  }
  return rows;
}

// Builds the expected lines for engine switches, whose presets differ in the second id alone: 3, 4
// and 5 for levels 1 to 3. With node "4002 2 1", tail "1", item 17 and property 0x200C, the line
// ends in {4002 3 1} {4002 4 1} {4002 5 1}.
std::vector<std::string> SwitchRows(const char* node, const char* level_tail, const std::vector<int>& items,
                                    const std::vector<int>& properties) {
  std::vector<std::string> rows;
  // Items and properties are matched by position, so both lists must have the same length.
  for (size_t i = 0; i < items.size(); ++i) {
    char text[200];
    // The wording must equal that of TableText character for character, and a change in one has to
    // be made in the other.
    snprintf(text, sizeof(text), "{%s} %d -> 0x%X kind 0x1005 presets {4002 3 %s} {4002 4 %s} {4002 5 %s}",
             node, items[i], properties[i], level_tail, level_tail, level_tail);
    rows.push_back(text);
  }
  return rows;
}

TEST(CatalogueGolden, BindingTablesHoldExactlyTheDocumentedRows) {
  // Ordered by item number, which is not the order of the property ids: items 24 and 25 go with
  // 0x200A and 0x200F.
  std::vector<std::string> file_switches = SwitchRows(
      "4002 2 1 1001", "1 1001", {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 19, 20, 24, 25},
      {0x2001, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x3001, 0x3002, 0x3003, 0x3005, 0x4001,
       0x4002, 0x4003, 0x200D, 0x200E, 0x200A, 0x200F});
  // The second item 17 sits one step higher in the tree, without the 1001, and so needs a call of
  // its own.
  std::vector<std::string> streams = SwitchRows("4002 2 1", "1", {17}, {0x200C});
  // Appended at the end, because rows are compared by position and this one is the last in the
  // table.
  file_switches.insert(file_switches.end(), streams.begin(), streams.end());
  // The pages reuse control ids for different items. Control 2049 is item 101 on the file page,
  // 208 on the mail page and 402 on the web page, so a row copied between pages needs its item
  // changed.
  const struct {
    const char* name;
    const SettingBinding* table;
    std::vector<std::string> rows;
  } tables[] = {
      {"overview",
       g_OverviewBindings,
       {"{4002 2} 100 -> 1057 kind 5", "{4002 2} 200 -> 1060 kind 5", "{4002 2} 400 -> 1063 kind 5"}},
      {"file page",
       g_FileBindings,
       {"{4002} 10 -> 1021 kind 12", "{4002 2} 101 -> 2049 kind 9 [0 1 2 3 -1]",
        "{4002 2} 102 -> 2053 kind 9 [0 2 3 -1]", "{4002 2} 109 -> 1083 kind 9 [0 1 2 3 -1]",
        "{4002 2} 104 -> 1187 kind 2", "{4002 2} 115 -> 1037 kind 5", "{4002 2} 103 -> 1066 kind 5",
        "{4002 2} 112 -> 1072 kind 5"}},
      {"file engine switches", g_FileEngineBindings, file_switches},
      {"mail page",
       g_MailBindings,
       {"{4002} 11 -> 1031 kind 12", "{4002 2} 208 -> 2049 kind 9 [0 1 2 3 -1]",
        "{4002 2} 209 -> 2053 kind 9 [0 2 3 -1]", "{4002 2} 217 -> 1083 kind 9 [0 1 2 3 -1]",
        "{4002 2} 207 -> 1187 kind 2", "{4002 2} 221 -> 1037 kind 5", "{4002 2} 214 -> 1061 kind 5",
        "{4002 2} 220 -> 1045 kind 5"}},
      {"mail engine switches", g_MailEngineBindings,
       SwitchRows("4002 2 2 1001", "2 1001", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 19, 20, 24, 25},
                  {0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x3001, 0x3002,
                   0x3003, 0x3005, 0x200D, 0x200E, 0x200A, 0x200F})},
      {"web page",
       g_WebBindings,
       {"{4002 2} 402 -> 2049 kind 9 [0 10 11 -1]", "{4002 2} 401 -> 1187 kind 2",
        "{4002 2} 403 -> 1061 kind 5", "{4002 2} 405 -> 1037 kind 5"}},
  };
  for (const auto& t : tables) {
    std::vector<std::string> rows = TableText(t.table);
    // Stops before the loop when the counts differ, since the loop uses one index for both lists.
    ASSERT_EQ(t.rows.size(), rows.size()) << t.name;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(t.rows[i], rows[i]) << t.name << " row " << i;
  }
}

TEST(CatalogueGolden, LayoutsSwitchesAndTextsHoldTheDocumentedValues) {
  // Writes a layout as one line. A group becomes G and its id, and another row becomes
  // kind/id/parameter in hex, as in 1005/2001/400.
  auto layout_text = [](const PropertyLayoutRow* layout) {
    std::string text;
    // Runs until kind and id are both 0, so the closing group with all bits of its id set is part
    // of the text, as GFFFFFFFF.
    for (const PropertyLayoutRow* row = layout; row->kind != 0 || row->property_id != 0; ++row) {
      char item[48];
      // Only a group may stand first without a space in front. A layout that began with a check
      // row would start with a space.
      if (row->kind == kLayoutGroup)
        snprintf(item, sizeof(item), "%sG%X", text.empty() ? "" : " ",
                 static_cast<unsigned>(row->property_id));
      else
        snprintf(item, sizeof(item), " %X/%X/%X", static_cast<unsigned>(row->kind),
                 static_cast<unsigned>(row->property_id), static_cast<unsigned>(row->parameter));
      text += item;
    }
    return text;
  };
  EXPECT_EQ(
      "G2000 1005/2001/400 1005/200F/400 1005/2003/400 1005/2005/400 1005/2006/400 1005/2007/400 "
      "1005/2008/400 1005/2009/400 1005/200A/400 1005/200C/400 1005/200D/400 1005/2004/400 G3000 "
      "1005/3001/400 1005/3002/400 1005/3003/400 1005/200E/400 1005/3005/400 G4000 1005/4001/400 "
      "1005/4002/400 1005/4003/400 GFFFFFFFF",
      layout_text(kFileLayout));
  EXPECT_EQ(
      "G2000 1005/2001/400 1005/200F/400 1005/2002/400 1005/2003/400 1005/2005/400 1005/2006/400 "
      "1005/2007/400 1005/2008/400 1005/2009/400 1005/200A/400 1005/200D/400 1005/2004/400 G3000 "
      "1005/3001/400 1005/3002/400 1005/3003/400 1005/200E/400 1005/3005/400 GFFFFFFFF",
      layout_text(kMailLayout));

  // item, property id, name and description strings, file, mail.
  const struct {
    // The strings are given by resource number, so renumbering them in the resource shows up here.
    uint32_t item, property;
    UINT name, description;
    bool file, mail;
  } switches[] = {
      {1, 0x2001, 12, 13, true, true},       {2, 0x2002, 14, 15, false, true},
      {3, 0x2003, 16, 17, true, true},       {4, 0x2004, 3091, 3092, true, true},
      {5, 0x2005, 20, 21, true, true},       {6, 0x2006, 22, 23, true, true},
      {7, 0x2007, 24, 25, true, true},       {8, 0x2008, 26, 27, true, true},
      {9, 0x2009, 28, 29, true, true},       {10, 0x3001, 32, 33, true, true},
      {11, 0x3002, 34, 35, true, true},      {12, 0x3003, 36, 37, true, true},
      {14, 0x3005, 40, 41, true, true},      {15, 0x4001, 44, 45, true, false},
      {16, 0x4002, 46, 47, true, false},     {17, 0x4003, 48, 49, true, false},
      {19, 0x200D, 3104, 3105, true, true},  {20, 0x200E, 3106, 3107, true, true},
      {24, 0x200A, 3073, 3074, true, true},  {25, 0x200F, 18, 19, true, true},
      {17, 0x200C, 3084, 3085, true, false},
  };
  ASSERT_EQ(sizeof(switches) / sizeof(switches[0]), kEngineSwitchCount);
  // Rows are compared by position and not looked up by item, as item 17 occurs twice, with 0x4003
  // and with 0x200C.
  for (size_t i = 0; i < kEngineSwitchCount; ++i) {
    const EngineSwitch& got = kEngineSwitches[i];
    const auto& want = switches[i];
    // The fields are joined in one check, so a failure names the row and item but not the field
    // that differs.
    EXPECT_TRUE(got.item == want.item && got.property_id == want.property && got.name == want.name &&
                got.description == want.description && got.file == want.file && got.mail == want.mail)
        << "switch row " << i << " (item " << want.item << ")";
  }

  // Property id: name, description, choices (0: none).
  const PropertyTextIds texts[] = {
      {0x2000, 10, 11, 0},     {0x2001, 12, 13, 0},        {0x2002, 14, 15, 0},      {0x2003, 16, 17, 0},
      {0x2004, 3091, 3092, 0}, {0x2005, 20, 21, 0},        {0x2006, 22, 23, 0},      {0x2007, 24, 25, 0},
      {0x2008, 26, 27, 0},     {0x2009, 28, 29, 0},        {0x200A, 3073, 3074, 0},  {0x200B, 3075, 3076, 0},
      {0x200C, 3084, 3085, 0}, {0x200D, 3104, 3105, 0},    {0x200E, 3106, 3107, 0},  {0x200F, 18, 19, 0},
      {0x3000, 30, 31, 0},     {0x3001, 32, 33, 0},        {0x3002, 34, 35, 0},      {0x3003, 36, 37, 0},
      {0x3004, 38, 39, 0},     {0x3005, 40, 41, 0},        {0x4000, 42, 43, 0},      {0x4001, 44, 45, 0},
      {0x4002, 46, 47, 0},     {0x4003, 48, 49, 0},        {0x5000, 50, 51, 0},      {0x5001, 52, 53, 54},
      {0x5002, 3059, 3060, 0}, {0x5003, 3077, 3078, 3079}, {0x6000, 55, 56, 0},      {0x6001, 57, 58, 59},
      {0x6002, 3059, 3060, 0}, {0x7000, 60, 61, 0},        {0x7001, 65, 66, 0},      {0x7002, 62, 63, 64},
      {0x9000, 3047, 3048, 0}, {0x9001, 3049, 3050, 0},    {0x10000, 3080, 3082, 0}, {0x10001, 3081, 3083, 0},
  };
  // Together with the lookups below, the equal count rules out extra entries, since the expected
  // ids are all different.
  ASSERT_EQ(sizeof(texts) / sizeof(texts[0]), kPropertyTextCount);
  for (const PropertyTextIds& want : texts) {
    // Looked up by id, so the order of the entries does not matter here, unlike in the switch
    // table.
    const PropertyTextIds* got = FindPropertyText(want.property_id);
    ASSERT_NE(nullptr, got) << std::hex << want.property_id;
    EXPECT_TRUE(got->name == want.name && got->description == want.description &&
                got->choices == want.choices)
        << std::hex << want.property_id;
  }
  // 0x8000 lies in the gap between the 0x7000 and 0x9000 groups.
  EXPECT_EQ(nullptr, FindPropertyText(0x8000)) << "any other id has no texts";
}

TEST_F(InstalledMonitorsTest, MaskFollowsTheInstalledSection) {
  // The file monitor adds 0x20, mail 0x40 and web 0x80, so file and mail together give 0x60. Both
  // 1 and 2 count as installed, while 0 and the text x do not. Keys under another section are
  // ignored.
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
    // The file is written anew for each case. The last one expects 0 right after a case that gave
    // 0x80, so an answer remembered from an earlier read would fail.
    ASSERT_TRUE(kov_test::WriteFileText(product_.DataFile("kov.ini"), c.ini));
    EXPECT_EQ(c.mask, ReadInstalledMonitors()) << c.ini;
  }
}

}  // namespace
}  // namespace kov::panel::test
