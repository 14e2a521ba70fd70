/*
 * Holds the fixed data that drives the settings pages: node paths into the configuration, texts
 * and layouts for the property list, and binding tables that join an item at a node to a control
 * or a property id. The property id ties these together: a layout row places it, kPropertyTexts
 * names it and a binding row gives it a value, so a new switch needs an entry in each. Paths,
 * texts, layouts and choice lists are constant, while the binding tables are writable because the
 * dialogs keep working values and lock bits in their rows.
 */
#include "catalogue.h"

#include "panel_resource.h"

namespace kov::panel {

// ---- node paths ------------------------------------------------------------

const uint32_t kLevelNode[] = {0x4002, 0};
// Paths are handed over as bare pointers, so the closing 0 marks their end. Under 0x4002 the
// second number picks the set: 2 is the current settings, and 3, 4 and 5 are the high, medium and
// low presets.
const uint32_t kCurrentNode[] = {0x4002, 2, 0};
// This is kFileNode with 0x1001 added. Item numbers are separate under the two paths: item 17 here
// goes with property 0x4003, and item 17 of kFileNode with 0x200C.
const uint32_t kFileSwitchNode[] = {0x4002, 2, 1, 0x1001, 0};
const uint32_t kFileNode[] = {0x4002, 2, 1, 0};
// Mail paths differ from the file paths in the third number, 2 instead of 1.
const uint32_t kMailSwitchNode[] = {0x4002, 2, 2, 0x1001, 0};
const uint32_t kFixedActionNode[] = {0xFFFFFFFF, 2, 3, 0};

namespace {
// A preset path equals the current path except for its second number. LoadLevelPreset relies on an
// item having the same number in the preset as in the current settings, since a row holds only one
// item number.
const uint32_t kFileSwitchHigh[] = {0x4002, 3, 1, 0x1001, 0};
const uint32_t kFileSwitchMedium[] = {0x4002, 4, 1, 0x1001, 0};
const uint32_t kFileSwitchLow[] = {0x4002, 5, 1, 0x1001, 0};
// The row for property 0x200C uses these, as its current value lies directly under kFileNode and
// not under 0x1001.
const uint32_t kFileHigh[] = {0x4002, 3, 1, 0};
const uint32_t kFileMedium[] = {0x4002, 4, 1, 0};
const uint32_t kFileLow[] = {0x4002, 5, 1, 0};
const uint32_t kMailSwitchHigh[] = {0x4002, 3, 2, 0x1001, 0};
const uint32_t kMailSwitchMedium[] = {0x4002, 4, 2, 0x1001, 0};
const uint32_t kMailSwitchLow[] = {0x4002, 5, 2, 0x1001, 0};
}  // namespace

// The order is high, medium, low, as in the level paths of the binding rows, where LoadLevelPreset
// takes entry level - 1. Level 2 thus reads from the path that starts with 0x4002, 4.
const uint32_t* const kFileSwitchPresetNodes[3] = {kFileSwitchHigh, kFileSwitchMedium, kFileSwitchLow};
const uint32_t* const kFilePresetNodes[3] = {kFileHigh, kFileMedium, kFileLow};
const uint32_t* const kMailSwitchPresetNodes[3] = {kMailSwitchHigh, kMailSwitchMedium, kMailSwitchLow};

// A value that matches none of the three cases gets the high label, so the function returns a
// string id for any input.
UINT LevelLabelString(int level) {
  switch (level) {
    case kLevelCustom:
      return IDS_LEVEL_CUSTOM;
    case kLevelMedium:
      return IDS_LEVEL_MEDIUM;
    case kLevelLow:
      return IDS_LEVEL_LOW;
    default:
      return IDS_LEVEL_HIGH;
  }
}

// ---- engine switches --------------------------------------------------------

// clang-format off
const EngineSwitch kEngineSwitches[] = {
  // item  property  name                      description                     file   mail   monitor node
  {1,  0x2001, IDS_COMPRESSED,        IDS_COMPRESSED_DESC,        true,  true,  false},
  {2,  0x2002, IDS_MAILBOX,           IDS_MAILBOX_DESC,           false, true,  false},
  {3,  0x2003, IDS_MAIL,              IDS_MAIL_DESC,              true,  true,  false},
  {4,  0x2004, IDS_PACKED,            IDS_PACKED_DESC,            true,  true,  false},
  {5,  0x2005, IDS_DOS_PROGRAMS,      IDS_DOS_PROGRAMS_DESC,      true,  true,  false},
  {6,  0x2006, IDS_WINDOWS_PROGRAMS,  IDS_WINDOWS_PROGRAMS_DESC,  true,  true,  false},
  {7,  0x2007, IDS_SCRIPTS,           IDS_SCRIPTS_DESC,           true,  true,  false},
  {8,  0x2008, IDS_MACROS,            IDS_MACROS_DESC,            true,  true,  false},
  {9,  0x2009, IDS_ALL_FILES,         IDS_ALL_FILES_DESC,         true,  true,  false},
  {10, 0x3001, IDS_UNKNOWN_DOS,       IDS_UNKNOWN_DOS_DESC,       true,  true,  false},
  {11, 0x3002, IDS_UNKNOWN_WINDOWS,   IDS_UNKNOWN_WINDOWS_DESC,   true,  true,  false},
  {12, 0x3003, IDS_UNKNOWN_SCRIPT,    IDS_UNKNOWN_SCRIPT_DESC,    true,  true,  false},
  {14, 0x3005, IDS_UNKNOWN_MACRO,     IDS_UNKNOWN_MACRO_DESC,     true,  true,  false},
  {15, 0x4001, IDS_SYSTEM_FILES,      IDS_SYSTEM_FILES_DESC,      true,  false, false},
  {16, 0x4002, IDS_SMART_SPEEDUP,     IDS_SMART_SPEEDUP_DESC,     true,  false, false},
  {17, 0x4003, IDS_SKIP_DAMAGED,      IDS_SKIP_DAMAGED_DESC,      true,  false, false},
  {19, 0x200D, IDS_KNOWN_BOOT,        IDS_KNOWN_BOOT_DESC,        true,  true,  false},
  {20, 0x200E, IDS_UNKNOWN_BOOT,      IDS_UNKNOWN_BOOT_DESC,      true,  true,  false},
  {24, 0x200A, IDS_ELF,               IDS_ELF_DESC,               true,  true,  false},
  {25, 0x200F, IDS_SELF_EXTRACTING,   IDS_SELF_EXTRACTING_DESC,   true,  true,  false},
  {17, 0x200C, IDS_NTFS_STREAMS,      IDS_NTFS_STREAMS_DESC,      true,  false, true},
};
// clang-format on
const size_t kEngineSwitchCount = sizeof(kEngineSwitches) / sizeof(kEngineSwitches[0]);

// ---- property texts ---------------------------------------------------------

// clang-format off
const PropertyTextIds kPropertyTexts[] = {
  {0x2000,  IDS_GROUP_FILE_TYPES,      IDS_GROUP_FILE_TYPES_DESC,      0},
  {0x2001,  IDS_COMPRESSED,            IDS_COMPRESSED_DESC,            0},
  {0x2002,  IDS_MAILBOX,               IDS_MAILBOX_DESC,               0},
  {0x2003,  IDS_MAIL,                  IDS_MAIL_DESC,                  0},
  {0x2004,  IDS_PACKED,                IDS_PACKED_DESC,                0},
  {0x2005,  IDS_DOS_PROGRAMS,          IDS_DOS_PROGRAMS_DESC,          0},
  {0x2006,  IDS_WINDOWS_PROGRAMS,      IDS_WINDOWS_PROGRAMS_DESC,      0},
  {0x2007,  IDS_SCRIPTS,               IDS_SCRIPTS_DESC,               0},
  {0x2008,  IDS_MACROS,                IDS_MACROS_DESC,                0},
  {0x2009,  IDS_ALL_FILES,             IDS_ALL_FILES_DESC,             0},
  {0x200A,  IDS_ELF,                   IDS_ELF_DESC,                   0},
  {0x200B,  IDS_DOTNET,                IDS_DOTNET_DESC,                0},
  {0x200C,  IDS_NTFS_STREAMS,          IDS_NTFS_STREAMS_DESC,          0},
  {0x200D,  IDS_KNOWN_BOOT,            IDS_KNOWN_BOOT_DESC,            0},
  {0x200E,  IDS_UNKNOWN_BOOT,          IDS_UNKNOWN_BOOT_DESC,          0},
  {0x200F,  IDS_SELF_EXTRACTING,       IDS_SELF_EXTRACTING_DESC,       0},
  {0x3000,  IDS_GROUP_VIRUS_TYPES,     IDS_GROUP_VIRUS_TYPES_DESC,     0},
  {0x3001,  IDS_UNKNOWN_DOS,           IDS_UNKNOWN_DOS_DESC,           0},
  {0x3002,  IDS_UNKNOWN_WINDOWS,       IDS_UNKNOWN_WINDOWS_DESC,       0},
  {0x3003,  IDS_UNKNOWN_SCRIPT,        IDS_UNKNOWN_SCRIPT_DESC,        0},
  {0x3004,  IDS_UNKNOWN_MAIL,          IDS_UNKNOWN_MAIL_DESC,          0},
  {0x3005,  IDS_UNKNOWN_MACRO,         IDS_UNKNOWN_MACRO_DESC,         0},
  {0x4000,  IDS_GROUP_OPTIMISE,        IDS_GROUP_OPTIMISE_DESC,        0},
  {0x4001,  IDS_SYSTEM_FILES,          IDS_SYSTEM_FILES_DESC,          0},
  {0x4002,  IDS_SMART_SPEEDUP,         IDS_SMART_SPEEDUP_DESC,         0},
  {0x4003,  IDS_SKIP_DAMAGED,          IDS_SKIP_DAMAGED_DESC,          0},
  {0x5000,  IDS_GROUP_VIRUS_FOUND,     IDS_GROUP_VIRUS_FOUND_DESC,     0},
  {0x5001,  IDS_ON_VIRUS,              IDS_ON_VIRUS_DESC,              IDS_ON_VIRUS_CHOICES},
  {0x5002,  IDS_MANUAL,                IDS_MANUAL_DESC,                0},
  {0x5003,  IDS_ON_SCRIPT_VIRUS,       IDS_ON_SCRIPT_VIRUS_DESC,       IDS_ON_SCRIPT_VIRUS_CHOICES},
  {0x6000,  IDS_GROUP_CLEAN_FAILED,    IDS_GROUP_CLEAN_FAILED_DESC,    0},
  {0x6001,  IDS_ON_CLEAN_FAILED,       IDS_ON_CLEAN_FAILED_DESC,       IDS_ON_CLEAN_FAILED_CHOICES},
  {0x6002,  IDS_MANUAL,                IDS_MANUAL_DESC,                0},
  {0x7000,  IDS_GROUP_CLEAN_DONE,      IDS_GROUP_CLEAN_DONE_DESC,      0},
  {0x7001,  IDS_NO_CLEAN_RESULT,       IDS_NO_CLEAN_RESULT_DESC,       0},
  {0x7002,  IDS_ON_CLEAN_DONE,         IDS_ON_CLEAN_DONE_DESC,         IDS_ON_CLEAN_DONE_CHOICES},
  {0x9000,  IDS_GROUP_MAIL_FILTER,     IDS_GROUP_MAIL_FILTER_DESC,     0},
  {0x9001,  IDS_SPAM_FILTER,           IDS_SPAM_FILTER_DESC,           0},
  {0x10000, IDS_GROUP_ARCHIVE_TIMEOUT, IDS_GROUP_ARCHIVE_TIMEOUT_DESC, 0},
  {0x10001, IDS_ARCHIVE_TIMEOUT_ASK,   IDS_ARCHIVE_TIMEOUT_ASK_DESC,   0},
};
// clang-format on
const size_t kPropertyTextCount = sizeof(kPropertyTexts) / sizeof(kPropertyTexts[0]);

// Returns a pointer into the constant table, which stays valid while the program runs and must not
// be freed. An id without a row gives null, and GetPropertyText then hands back empty texts.
const PropertyTextIds* FindPropertyText(uint32_t property_id) {
  for (const PropertyTextIds& row : kPropertyTexts) {
    if (row.property_id == property_id) return &row;
  }
  return nullptr;
}

// ---- property layouts -------------------------------------------------------

// clang-format off
#define KOV_GROUP(id) {kLayoutGroup, id, 0, {0, 0, 0}}
// BuildPropertyList passes the 0x400 on to AddCheckItem as the row's parameter.
#define KOV_CHECK(id) {kLayoutCheck, id, 0x400, {0, 0, 0}}
// Rows are added to the list in this order, and a check belongs to the group above it whatever its
// id: 0x200E stands under 0x3000. The twenty checks are the ids bound in g_FileEngineBindings, and
// the two must stay in step, since ShowRow fails for a bound id that has no list item. The closing
// group of id -1 has no text row, so its name is empty.
const PropertyLayoutRow kFileLayout[] = {
  KOV_GROUP(0x2000),
  KOV_CHECK(0x2001), KOV_CHECK(0x200F), KOV_CHECK(0x2003), KOV_CHECK(0x2005), KOV_CHECK(0x2006),
  KOV_CHECK(0x2007), KOV_CHECK(0x2008), KOV_CHECK(0x2009), KOV_CHECK(0x200A), KOV_CHECK(0x200C),
  KOV_CHECK(0x200D), KOV_CHECK(0x2004),
  KOV_GROUP(0x3000),
  KOV_CHECK(0x3001), KOV_CHECK(0x3002), KOV_CHECK(0x3003), KOV_CHECK(0x200E), KOV_CHECK(0x3005),
  KOV_GROUP(0x4000),
  KOV_CHECK(0x4001), KOV_CHECK(0x4002), KOV_CHECK(0x4003),
  KOV_GROUP(-1),
  {0, 0, 0, {0, 0, 0}},
};
// Has 0x2002, which the file layout lacks, and leaves out 0x200C and the group 0x4000. Its
// seventeen checks are the ids bound in g_MailEngineBindings.
const PropertyLayoutRow kMailLayout[] = {
  KOV_GROUP(0x2000),
  KOV_CHECK(0x2001), KOV_CHECK(0x200F), KOV_CHECK(0x2002), KOV_CHECK(0x2003), KOV_CHECK(0x2005),
  KOV_CHECK(0x2006), KOV_CHECK(0x2007), KOV_CHECK(0x2008), KOV_CHECK(0x2009), KOV_CHECK(0x200A),
  KOV_CHECK(0x200D), KOV_CHECK(0x2004),
  KOV_GROUP(0x3000),
  KOV_CHECK(0x3001), KOV_CHECK(0x3002), KOV_CHECK(0x3003), KOV_CHECK(0x200E), KOV_CHECK(0x3005),
  KOV_GROUP(-1),
  {0, 0, 0, {0, 0, 0}},
};
#undef KOV_GROUP
#undef KOV_CHECK
// clang-format on

// ---- binding tables ---------------------------------------------------------

const int32_t kActionChoices[] = {0, 1, 2, 3, -1};
// The position in the list is the combo box entry and the number is the value saved. Entry 1
// stands for 2 here, because the value 1 is not offered. The -1 ends the list and so cannot be a
// choice itself.
const int32_t kCleanFailedChoices[] = {0, 2, 3, -1};
// The saved values need not be close together: entries 0, 1 and 2 stand for 0, 10 and 11, so a
// stored 11 shows entry 2.
const int32_t kWebActionChoices[] = {0, 10, 11, -1};

// clang-format off
#define KOV_ROW(node, item, control, kind, options) \
  {node, {nullptr, nullptr, nullptr}, item, control, kind, nullptr, nullptr, 0, options, 0, 0}
// The property id goes into the control field, where the property kinds expect it. The two null
// pointers after the kind are the value holders, which LoadBindings allocates on the first read.
#define KOV_FILE_SWITCH(item, property) \
  {kFileSwitchNode, {kFileSwitchHigh, kFileSwitchMedium, kFileSwitchLow}, item, property, \
   kBindPropertyCheck, nullptr, nullptr, 0, nullptr, 0, 0}
// The same row shape as KOV_FILE_SWITCH with the mail paths, so one property id can be bound once
// for files and once for mail without sharing a value.
#define KOV_MAIL_SWITCH(item, property) \
  {kMailSwitchNode, {kMailSwitchHigh, kMailSwitchMedium, kMailSwitchLow}, item, property, \
   kBindPropertyCheck, nullptr, nullptr, 0, nullptr, 0, 0}
// Loops over a table have no row count and stop at this empty row, so each table must close with
// it.
#define KOV_END {nullptr, {nullptr, nullptr, nullptr}, 0, 0, 0, nullptr, nullptr, 0, nullptr, 0, 0}

// These rows have no preset paths, so LoadLevelPreset passes over them. The working state lives in
// the rows themselves, which means that two dialogs over this table at the same time would share
// it.
SettingBinding g_OverviewBindings[] = {
  KOV_ROW(kCurrentNode, 100, 1057, kBindCheck, nullptr),
  KOV_ROW(kCurrentNode, 200, 1060, kBindCheck, nullptr),
  KOV_ROW(kCurrentNode, 400, 1063, kBindCheck, nullptr),
  KOV_END,
};

// The level is an ordinary item under kLevelNode, 10 for files and 11 for mail. Its slider row
// goes through ControlValue, so the page has to supply the field for control 1021. No row here has
// preset paths; the level acts on the engine rows.
SettingBinding g_FileBindings[] = {
  KOV_ROW(kLevelNode,   10,  1021, kBindLevelSlider, nullptr),
  KOV_ROW(kCurrentNode, 101, 2049, kBindCombo,      kActionChoices),
  KOV_ROW(kCurrentNode, 102, 2053, kBindCombo,      kCleanFailedChoices),
  KOV_ROW(kCurrentNode, 109, 1083, kBindCombo,      kActionChoices),
  KOV_ROW(kCurrentNode, 104, 1187, kBindNumberEdit, nullptr),
  KOV_ROW(kCurrentNode, 115, 1037, kBindCheck,      nullptr),
  KOV_ROW(kCurrentNode, 103, 1066, kBindCheck,      nullptr),
  KOV_ROW(kCurrentNode, 112, 1072, kBindCheck,      nullptr),
  KOV_END,
};

// Row order does not affect the display, which follows kFileLayout. The last row is written out
// because it needs the kFileNode paths, which the macro does not use.
SettingBinding g_FileEngineBindings[] = {
  KOV_FILE_SWITCH(1,  0x2001),
  KOV_FILE_SWITCH(3,  0x2003),
  KOV_FILE_SWITCH(4,  0x2004),
  KOV_FILE_SWITCH(5,  0x2005),
  KOV_FILE_SWITCH(6,  0x2006),
  KOV_FILE_SWITCH(7,  0x2007),
  KOV_FILE_SWITCH(8,  0x2008),
  KOV_FILE_SWITCH(9,  0x2009),
  KOV_FILE_SWITCH(10, 0x3001),
  KOV_FILE_SWITCH(11, 0x3002),
  KOV_FILE_SWITCH(12, 0x3003),
  KOV_FILE_SWITCH(14, 0x3005),
  KOV_FILE_SWITCH(15, 0x4001),
  KOV_FILE_SWITCH(16, 0x4002),
  KOV_FILE_SWITCH(17, 0x4003),
  KOV_FILE_SWITCH(19, 0x200D),
  KOV_FILE_SWITCH(20, 0x200E),
  KOV_FILE_SWITCH(24, 0x200A),
  KOV_FILE_SWITCH(25, 0x200F),
  {kFileNode, {kFileHigh, kFileMedium, kFileLow}, 17, 0x200C, kBindPropertyCheck, nullptr, nullptr, 0, nullptr, 0, 0},
  KOV_END,
};

// Several control ids, such as 2049 and 1187, also occur in g_FileBindings with other items. They
// do not clash, because a control is looked up inside its own dialog window.
SettingBinding g_MailBindings[] = {
  KOV_ROW(kLevelNode,   11,  1031, kBindLevelSlider, nullptr),
  KOV_ROW(kCurrentNode, 208, 2049, kBindCombo,      kActionChoices),
  KOV_ROW(kCurrentNode, 209, 2053, kBindCombo,      kCleanFailedChoices),
  KOV_ROW(kCurrentNode, 217, 1083, kBindCombo,      kActionChoices),
  KOV_ROW(kCurrentNode, 207, 1187, kBindNumberEdit, nullptr),
  KOV_ROW(kCurrentNode, 221, 1037, kBindCheck,      nullptr),
  KOV_ROW(kCurrentNode, 214, 1061, kBindCheck,      nullptr),
  KOV_ROW(kCurrentNode, 220, 1045, kBindCheck,      nullptr),
  KOV_END,
};

// Item numbers and property ids pair up as in the file table, with item 2 added. The file items
// 15, 16 and both uses of 17 have no mail row.
SettingBinding g_MailEngineBindings[] = {
  KOV_MAIL_SWITCH(1,  0x2001),
  KOV_MAIL_SWITCH(2,  0x2002),
  KOV_MAIL_SWITCH(3,  0x2003),
  KOV_MAIL_SWITCH(4,  0x2004),
  KOV_MAIL_SWITCH(5,  0x2005),
  KOV_MAIL_SWITCH(6,  0x2006),
  KOV_MAIL_SWITCH(7,  0x2007),
  KOV_MAIL_SWITCH(8,  0x2008),
  KOV_MAIL_SWITCH(9,  0x2009),
  KOV_MAIL_SWITCH(10, 0x3001),
  KOV_MAIL_SWITCH(11, 0x3002),
  KOV_MAIL_SWITCH(12, 0x3003),
  KOV_MAIL_SWITCH(14, 0x3005),
  KOV_MAIL_SWITCH(19, 0x200D),
  KOV_MAIL_SWITCH(20, 0x200E),
  KOV_MAIL_SWITCH(24, 0x200A),
  KOV_MAIL_SWITCH(25, 0x200F),
  KOV_END,
};

// There is no level row and no preset path here, so levels leave these settings alone. The combo
// box uses its own value list, and a change of its entries must be made in kWebActionChoices in
// the same order.
SettingBinding g_WebBindings[] = {
  KOV_ROW(kCurrentNode, 402, 2049, kBindCombo,      kWebActionChoices),
  KOV_ROW(kCurrentNode, 401, 1187, kBindNumberEdit, nullptr),
  KOV_ROW(kCurrentNode, 403, 1061, kBindCheck,      nullptr),
  KOV_ROW(kCurrentNode, 405, 1037, kBindCheck,      nullptr),
  KOV_END,
};
#undef KOV_ROW
#undef KOV_FILE_SWITCH
#undef KOV_MAIL_SWITCH
#undef KOV_END
// clang-format on

}  // namespace kov::panel
