// The settings panel's vocabulary: which configuration node and item holds
// each monitor setting, the property texts, the property layouts and the
// binding tables the pages are built from. Constant data; only the value
// fields of the binding tables are written (by the binding engine).
#pragma once

#include <windows.h>

#include <cstdint>

#include "setting_binding.h"

namespace kov::panel {

// Node paths.
extern const uint32_t kLevelNode[];        // {0x4002}: items 10 (file) and 11 (mail) hold the levels
extern const uint32_t kCurrentNode[];      // {0x4002, 2}: current settings of the three monitors
extern const uint32_t kFileSwitchNode[];   // {0x4002, 2, 1, 0x1001}
extern const uint32_t kFileNode[];         // {0x4002, 2, 1}: item 17, NTFS streams
extern const uint32_t kMailSwitchNode[];   // {0x4002, 2, 2, 0x1001}
extern const uint32_t kFixedActionNode[];  // {0xFFFFFFFF, 2, 3}: item 97
// Presets: index 0..2 for levels 1 (high), 2 (medium), 3 (low).
extern const uint32_t* const kFileSwitchPresetNodes[3];
extern const uint32_t* const kFilePresetNodes[3];
extern const uint32_t* const kMailSwitchPresetNodes[3];

constexpr uint32_t kFileLevelItem = 10;
constexpr uint32_t kMailLevelItem = 11;
constexpr uint32_t kFixedActionItem = 97;

// Defence levels.
constexpr int kLevelCustom = 0;
constexpr int kLevelHigh = 1;
constexpr int kLevelMedium = 2;
constexpr int kLevelLow = 3;
constexpr int kDefaultLevel = kLevelMedium;
// The label string of a level (anything outside 0..3 is labelled "high").
UINT LevelLabelString(int level);

// Monitor mask.
constexpr uint32_t kMonitorFile = 0x20;
constexpr uint32_t kMonitorMail = 0x40;
constexpr uint32_t kMonitorWeb = 0x80;

// Flags of item 116 (file monitor), written by the file monitor's second sub page.
constexpr uint32_t kIncrementalScan = 0x80000000u;
constexpr uint32_t kScanOnCreate = 0x10;
constexpr uint32_t kScanOnModify = 0x1;
constexpr uint32_t kUseForceKill = 0x100000;
constexpr uint32_t kIncrementalDefault = kIncrementalScan;

// One engine switch: item of the switch node, its property and texts, and
// which monitors have it.
struct EngineSwitch {
  uint32_t item;
  uint32_t property_id;
  UINT name;
  UINT description;
  bool file;
  bool mail;
  bool in_monitor_node;  // item 17 of {0x4002, L, 1} rather than of the switch node
};
extern const EngineSwitch kEngineSwitches[];
extern const size_t kEngineSwitchCount;

// Property texts: name, description and choice string ids of a property id
// (0 for none).
struct PropertyTextIds {
  uint32_t property_id;
  UINT name;
  UINT description;
  UINT choices;
};
extern const PropertyTextIds kPropertyTexts[];
extern const size_t kPropertyTextCount;
// The row of `property_id`, or null.
const PropertyTextIds* FindPropertyText(uint32_t property_id);

// Property layouts, each ending with {0x1000, -1}, then an all-zero row.
extern const PropertyLayoutRow kFileLayout[];
extern const PropertyLayoutRow kMailLayout[];

// Choice lists of the combo rows, ending in -1.
extern const int32_t kActionChoices[];       // 0 ask, 1 clean, 2 delete, 3 ignore
extern const int32_t kCleanFailedChoices[];  // 0 ask, 2 delete, 3 ignore
extern const int32_t kWebActionChoices[];    // 0 ask, 10 run the script, 11 skip it

// Binding tables (global rows with writable value fields).
extern SettingBinding g_OverviewBindings[];
extern SettingBinding g_FileBindings[];
extern SettingBinding g_FileEngineBindings[];
extern SettingBinding g_MailBindings[];
extern SettingBinding g_MailEngineBindings[];
extern SettingBinding g_WebBindings[];

}  // namespace kov::panel
