// One row of a binding table: which configuration item a control or property
// item of a page shows, and the working values the binding engine keeps for it.
#pragma once

#include <cstdint>
#include <string>

namespace kov::panel {

// How a row is read, shown and written.
enum BindingKind : uint32_t {
  kBindText = 1,                 // text, no control
  kBindNumberEdit = 2,           // edit field showing the decimal value
  kBindText3 = 3,                // text, no control
  kBindNumber = 4,               // number, no control
  kBindCheck = 5,                // check box, 0/1
  kBindBit = 6,                  // check box bound to one bit of a word (options: the bit number)
  kBindRadio = 7,                // radio button, checked means *options
  kBindText8 = 8,                // text, no control
  kBindCombo = 9,                // combo box, selection i means options[i]
  kBindControlValue = 10,        // value kept by the control's own object
  kBindControlValue11 = 11,      // the same
  kBindLevelSlider = 12,         // level slider: value kept by the slider object
  kBindPropertyText = 0x1001,    // text item of the property list
  kBindPropertyText3 = 0x1003,   // the same
  kBindPropertyNumber = 0x1004,  // number, no control
  kBindPropertyCheck = 0x1005,   // check item of the property list
  kBindPropertyChoice = 0x1006,  // choice item, index i means options[i]
};

bool IsTextKind(uint32_t kind);
bool IsNumberKind(uint32_t kind);

// Attribute word bit: the item is locked by an administrator.
constexpr uint32_t kItemLocked = 0x4;

// A value holder: a text for text kinds, a signed integer for number kinds.
struct BindingValue {
  int32_t number = 0;
  std::string text;
};

struct SettingBinding {
  const uint32_t* node;            // node path of the current item
  const uint32_t* level_nodes[3];  // the same item in the presets of levels 1, 2, 3, or null
  uint32_t item;
  uint32_t control;  // dialog control id, or property id for property-list kinds
  uint32_t kind;
  BindingValue* stored;    // as last read or written; created on first load
  BindingValue* current;   // the working value; created on first load
  uint32_t attribute;      // attribute word (kind 3) as last read
  const int32_t* options;  // choice list ending in -1; bit number (kind 6); value (kind 7)
  uint32_t changed;        // 1 when the working value differs from what was last read
  uint32_t reserved;
};

// The row that ends a table.
bool IsTableEnd(const SettingBinding& row);
// Frees the holders of every row and resets the value fields.
void FreeBindingValues(SettingBinding* table);

// A row of a property layout: kind 0x1000 group, 0x1005 check, 0x1006 choice.
struct PropertyLayoutRow {
  uint32_t kind;
  int32_t property_id;
  uint32_t parameter;
  uint32_t zero[3];
};
constexpr uint32_t kLayoutGroup = 0x1000;
constexpr uint32_t kLayoutCheck = 0x1005;
constexpr uint32_t kLayoutChoice = 0x1006;

}  // namespace kov::panel
