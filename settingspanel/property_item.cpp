/*
 * Works out an item's depth in the tree and the change one step makes to it.
 */
#include "property_item.h"

namespace kov::panel {

const wchar_t kCheckedCaption[] = L"Checked";
const wchar_t kUncheckedCaption[] = L"UnChecked";

int PropertyItem::Depth() const {
  int depth = 0;
  for (const PropertyItem* up = parent_; up; up = up->parent_) ++depth;
  return depth;
}

bool PropertyItem::Step() {
  if (read_only_) return false;
  switch (type_) {
    case Type::kCheck:
      checked_ = !checked_;
      return true;
    case Type::kChoice:
      // Refused first because a remainder by 0 is undefined. With three choices, index 2 steps to
      // 3 % 3 = 0.
      if (choices_.empty()) return false;
      choice_ = (choice_ + 1) % static_cast<int>(choices_.size());
      return true;
    default:
      return false;
  }
}

}  // namespace kov::panel
