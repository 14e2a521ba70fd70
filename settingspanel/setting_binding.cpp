/*
 * Sorts row kinds into text and number, and frees a table's value holders by walking to its end
 * row.
 */
#include "setting_binding.h"

namespace kov::panel {

bool IsTextKind(uint32_t kind) {
  return kind == kBindText || kind == kBindText3 || kind == kBindText8 || kind == kBindPropertyText ||
         kind == kBindPropertyText3;
}

bool IsNumberKind(uint32_t kind) {
  // The range 2 to 12 also spans text kinds 3 and 8, so both are excluded.
  return (kind >= kBindNumberEdit && kind <= kBindLevelSlider && kind != kBindText3 && kind != kBindText8) ||
         kind == kBindPropertyNumber || kind == kBindPropertyCheck || kind == kBindPropertyChoice;
}

bool IsTableEnd(const SettingBinding& row) {
  return row.node == nullptr && row.item == 0 && row.control == 0 && row.kind == 0 &&
         row.options == nullptr && row.stored == nullptr && row.current == nullptr;
}

void FreeBindingValues(SettingBinding* table) {
  for (SettingBinding* row = table; row && !IsTableEnd(*row); ++row) {
    delete row->stored;
    delete row->current;
    // Nulling both pointers lets a repeated call delete null, which does nothing.
    row->stored = nullptr;
    row->current = nullptr;
    row->attribute = 0;
    row->changed = 0;
  }
}

}  // namespace kov::panel
