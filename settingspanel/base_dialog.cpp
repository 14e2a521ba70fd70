/*
 * Moves settings between the configuration, the working values held in binding rows, and the
 * controls or property list of a page. LoadBindings fills the rows' current and stored values,
 * InitPage builds the list and shows them, UpdateTempFromUI takes user input back and marks the
 * rows that differ, and SaveBindings writes them out. Rows must be loaded before they are shown or
 * read back, because a value row without a current value makes those calls fail. The changed flag
 * is shared by the whole dialog: new input or a level preset sets it, and saving does nothing
 * while it is clear.
 */
#include "base_dialog.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "catalogue.h"
#include "config_access.h"
#include "kov/ui/strings.h"
#include "kov/wide_text.h"
#include "panel_message_box.h"
#include "panel_resource.h"
#include "panel_translation.h"

namespace kov::panel {
namespace {

// Rows of these kinds keep a property id in their control field instead of a window id, so callers
// test this before looking for a window. The range check needs the property kinds to have
// consecutive values.
bool IsPropertyKind(uint32_t kind) { return kind >= kBindPropertyText && kind <= kBindPropertyChoice; }

// The index of `value` in a choice list, searching at most five entries; 0
// when it is not there.
int ChoiceIndexOf(const int32_t* options, int32_t value) {
  // In the list {0, 2, 3, -1} the value 3 gives index 2, while 7 runs into the -1 and gives 0, the
  // same as the value 0. Because of this, TakeRowFromUI compares indexes before it takes a choice
  // over.
  for (int i = 0; options && i < 5 && options[i] != -1; ++i) {
    if (options[i] == value) return i;
  }
  return 0;
}

// options[index], or -1 past the list's end.
int32_t ChoiceAt(const int32_t* options, int index) {
  for (int i = 0; options && options[i] != -1; ++i) {
    if (i == index) return options[i];
  }
  return -1;
}

bool SameValue(uint32_t kind, const BindingValue& a, const BindingValue& b) {
  return IsTextKind(kind) ? a.text == b.text : a.number == b.number;
}

}  // namespace

CBaseDialog::CBaseDialog(SettingBinding* table, SettingBinding* level_table, const PropertyLayoutRow* layout,
                         bool owns_table)
    : table_(table), level_table_(level_table), layout_(layout), owns_table_(owns_table) {}

// The list goes first, while the rows are still intact. One table may serve as both main and level
// table, and the comparison keeps its values from being freed twice.
CBaseDialog::~CBaseDialog() {
  list_.reset();
  if (owns_table_) {
    FreeBindingValues(table_);
    if (level_table_ != table_) FreeBindingValues(level_table_);
  }
}

void CBaseDialog::OnDestroy() {
  // The list's windows go with the dialog; the items stay until the object goes.
  keys_.Detach();
}

template <typename Fn>
int CBaseDialog::ForEachRow(Fn fn) {
  // When both pointers name the same table the second slot is null, so no row is handled twice.
  SettingBinding* tables[2] = {table_, level_table_ != table_ ? level_table_ : nullptr};
  for (SettingBinding* table : tables) {
    for (SettingBinding* row = table; row && !IsTableEnd(*row); ++row) {
      if (!fn(row)) return 0;
    }
  }
  return 1;
}

// ---- configuration ----------------------------------------------------------------

int CBaseDialog::LoadBindings(SettingBinding* table) {
  if (!table) table = table_;
  for (SettingBinding* row = table; row && !IsTableEnd(*row); ++row) {
    // The lock bit comes from an earlier read, so a reload leaves a row already found locked as it
    // was.
    if (row->attribute & kItemLocked) continue;
    bool text = IsTextKind(row->kind);
    if (!text && !IsNumberKind(row->kind)) continue;
    if (!row->current) row->current = new BindingValue();
    int read = text ? ReadTextItem(Handle(), row->node, row->item, &row->current->text, &row->attribute)
                    : ReadNumberItem(Handle(), row->node, row->item, &row->current->number, &row->attribute);
    if (!read) return 0;
    if (row->kind == kBindBit) {
      // Only the row's bit, as 0/1: the check box gives 0/1 back, so a set
      // bit 31 must not read as a change.
      uint32_t bit = 1u << (row->options ? (*row->options & 31) : 0);
      row->current->number = (static_cast<uint32_t>(row->current->number) & bit) ? 1 : 0;
    }
    if (!row->stored) row->stored = new BindingValue();
    *row->stored = *row->current;
  }
  return 1;
}

int CBaseDialog::SaveBindings(SettingBinding* table, bool changed_only) {
  // The flag covers the whole dialog, so even a call with changed_only false writes nothing until
  // a row has changed or SetChanged(true) was called.
  if (!changed_) return 1;
  // Without an argument only the main table is saved. A separate level table needs its own call,
  // although UpdateTempFromUI covers both.
  if (!table) table = table_;
  for (SettingBinding* row = table; row && !IsTableEnd(*row); ++row) {
    if (row->attribute & kItemLocked) continue;
    if (changed_only && !row->changed) continue;
    if (!row->current) continue;
    int written = 1;
    bool wrote = true;
    if (IsTextKind(row->kind)) {
      written = WriteTextItem(Handle(), row->node, row->item, row->current->text);
    } else if (row->kind == kBindBit) {
      // The item's word also holds bits that are not this row's, so it is read again right before
      // the write and only one bit is replaced. A word of 5 becomes 7 when bit 1 is set, and 4
      // when bit 0 is cleared.
      int32_t word = 0;
      uint32_t attribute = 0;
      if (!ReadNumberItem(Handle(), row->node, row->item, &word, &attribute)) return 0;
      uint32_t bit = 1u << (row->options ? (*row->options & 31) : 0);
      word = static_cast<int32_t>(row->current->number ? (static_cast<uint32_t>(word) | bit)
                                                       : (static_cast<uint32_t>(word) & ~bit));
      written = WriteNumberItem(Handle(), row->node, row->item, word);
    } else if (row->kind == kBindRadio) {
      // Only the checked radio of a group is written, with its row's value.
      wrote = false;
      // The live state of the button decides, so a radio row is written only while the dialog
      // window exists.
      if (Handle() && row->options &&
          ::IsDlgButtonChecked(Handle(), static_cast<int>(row->control)) == BST_CHECKED) {
        written = WriteNumberItem(Handle(), row->node, row->item, *row->options);
        wrote = true;
      }
    } else if (IsNumberKind(row->kind)) {
      written = WriteNumberItem(Handle(), row->node, row->item, row->current->number);
    } else {
      wrote = false;
    }
    if (!written) return 0;
    if (wrote && row->stored) *row->stored = *row->current;
  }
  return 1;
}

// Changes the working values only; a preset reaches the configuration when SaveBindings runs
// later. If a read fails midway, the rows already copied keep their preset values and change
// marks.
int CBaseDialog::LoadLevelPreset(int level, SettingBinding* table) {
  if (level < 1 || level > 3) return 0;
  if (!table) table = level_table_ ? level_table_ : table_;
  for (SettingBinding* row = table; row && !IsTableEnd(*row); ++row) {
    // Level 1 takes the first path and level 3 the third. A row without a path does not depend on
    // the level and keeps its value.
    const uint32_t* preset = row->level_nodes[level - 1];
    // A locked item keeps its value and its lock whatever the preset holds.
    if (!preset || (row->attribute & kItemLocked)) continue;
    bool text = IsTextKind(row->kind);
    if (!text && !IsNumberKind(row->kind)) continue;
    if (!row->current) row->current = new BindingValue();
    if (!row->stored) row->stored = new BindingValue();
    BindingValue value;
    uint32_t attribute = 0;
    int read = text ? ReadTextItem(Handle(), preset, row->item, &value.text, &attribute)
                    : ReadNumberItem(Handle(), preset, row->item, &value.number, &attribute);
    if (!read) return 0;
    // The preset item's attribute word is its own: a locked preset locks
    // nothing of the current settings.
    if (!SameValue(row->kind, value, *row->current)) {
      *row->current = value;
      row->changed = 1;
      changed_ = true;
    }
  }
  return 1;
}

// ---- controls -----------------------------------------------------------------------

int CBaseDialog::TakeRowFromUI(SettingBinding* row) {
  if (row->attribute & kItemLocked) return 1;
  if (!row->current) return 0;
  HWND control = IsPropertyKind(row->kind) ? nullptr : Item(static_cast<int>(row->control));
  // Input from a missing or disabled control is ignored, and the row keeps its working value.
  bool usable = control && ::IsWindowEnabled(control);
  BindingValue value = *row->current;
  switch (row->kind) {
    case kBindNumberEdit: {
      if (!usable) return 1;
      char text[64] = "";
      ::GetWindowTextA(control, text, sizeof(text));
      // An empty box counts as no input, since atoi would turn it into 0.
      if (text[0] == '\0') return 1;
      value.number = std::atoi(text);
      break;
    }
    case kBindCheck:
    case kBindBit:
      if (!usable) return 1;
      value.number = ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
      break;
    case kBindRadio:
      if (!usable || !row->options || ::SendMessageW(control, BM_GETCHECK, 0, 0) != BST_CHECKED) return 1;
      value.number = *row->options;
      break;
    case kBindCombo: {
      if (!usable) return 1;
      int selection = static_cast<int>(::SendMessageW(control, CB_GETCURSEL, 0, 0));
      // A selection still at the entry shown for the working value is no
      // change, also when that value is not in the list (shown as entry 0).
      if (selection < 0 || selection == ChoiceIndexOf(row->options, row->current->number)) return 1;
      // With {0, 2, 3, -1}, moving from entry 1 to entry 2 changes the value from 2 to 3.
      value.number = ChoiceAt(row->options, selection);
      break;
    }
    case kBindControlValue:
    case kBindControlValue11:
    case kBindLevelSlider: {
      int32_t* kept = ControlValue(static_cast<int>(row->control));
      if (!kept) return 1;
      value.number = *kept;
      break;
    }
    case kBindPropertyText:
    case kBindPropertyText3:
    case kBindPropertyCheck:
    case kBindPropertyChoice: {
      // BuildPropertyList must have run before property rows are read. Having no list is a
      // failure, while an item the list lacks is only passed over.
      if (!list_) return 0;
      PropertyItem* item = list_->FindItem(row->control);
      if (!item) return 1;
      if (row->kind == kBindPropertyCheck) {
        if (!list_->IsEnabled()) return 1;
        value.number = item->IsChecked() ? 1 : 0;
      } else if (row->kind == kBindPropertyChoice) {
        if (item->IsReadOnly() || item->ChoiceIndex() == ChoiceIndexOf(row->options, row->current->number)) {
          return 1;
        }
        value.number = ChoiceAt(row->options, item->ChoiceIndex());
      } else {
        if (item->IsReadOnly()) return 1;
        value.text = FromWide(item->Name());
      }
      break;
    }
    default:
      return 1;
  }
  if (!SameValue(row->kind, value, *row->current)) {
    *row->current = value;
    row->changed = 1;
    changed_ = true;
  }
  return 1;
}

int CBaseDialog::UpdateTempFromUI() {
  return ForEachRow([this](SettingBinding* row) { return TakeRowFromUI(row) != 0; });
}

int CBaseDialog::ShowRow(SettingBinding* row) {
  // A text or number row must have been loaded first; the 0 returned here makes InitPage close the
  // dialog.
  if (!row->current) return IsTextKind(row->kind) || IsNumberKind(row->kind) ? 0 : 1;
  int32_t number = row->current->number;
  HWND control = IsPropertyKind(row->kind) ? nullptr : Item(static_cast<int>(row->control));
  switch (row->kind) {
    case kBindNumberEdit: {
      char text[16];
      wsprintfA(text, "%d", number);
      if (control) ::SetWindowTextA(control, text);
      return 1;
    }
    case kBindCheck:
    case kBindBit:
      if (control) ::SendMessageW(control, BM_SETCHECK, number != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
      return 1;
    case kBindRadio:
      if (!control) return 0;
      ::SendMessageW(control, BM_SETCHECK, number != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
      return 1;
    case kBindCombo:
      if (control)
        ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(ChoiceIndexOf(row->options, number)), 0);
      return 1;
    case kBindControlValue:
    case kBindControlValue11:
    case kBindLevelSlider:
      if (int32_t* kept = ControlValue(static_cast<int>(row->control))) *kept = number;
      return 1;
    case kBindPropertyCheck:
    case kBindPropertyChoice: {
      PropertyItem* item = list_ ? list_->FindItem(row->control) : nullptr;
      // A missing list item is a failure, unlike a missing check box or combo box window. A
      // property row without a matching layout row therefore keeps the page from opening.
      if (!item) return 0;
      if (row->kind == kBindPropertyCheck) {
        item->SetChecked(number == 1);
      } else {
        item->SetChoiceIndex(ChoiceIndexOf(row->options, number));
      }
      // The list is built from the layout alone and knows nothing of locks; they arrive with
      // LoadBindings, so they are applied whenever the row is shown.
      if (row->attribute & kItemLocked) MarkItemLocked(item, true);
      list_->RepaintItem(item);
      return 1;
    }
    default:
      return 1;
  }
}

int CBaseDialog::UpdateUIFromTemp() {
  int result = ForEachRow([this](SettingBinding* row) { return ShowRow(row) != 0; });
  // The object can exist without a window, because BuildPropertyList keeps it when Create fails.
  if (list_ && list_->Handle())
    ::RedrawWindow(list_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  return result;
}

int CBaseDialog::MarkItemLocked(PropertyItem* item, bool locked) {
  if (!item || !list_) return 1;
  list_->SetReadOnly(item, locked);
  std::wstring suffix = PanelText(IDS_LOCKED_SUFFIX);
  std::wstring name = item->Name();
  // ShowRow calls this at each refresh of a locked row, so without the test the name would gain
  // another suffix every time. The sizes are compared first because the subtraction would wrap for
  // a name shorter than the suffix.
  bool has_suffix =
      name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  if (locked && !suffix.empty() && !has_suffix) list_->SetItemName(item, name + suffix);
  list_->RepaintItem(item);
  return 1;
}

int CBaseDialog::GetPropertyText(uint32_t property_id, std::wstring* name, std::wstring* description,
                                 std::wstring* choices) {
  const PropertyTextIds* texts = FindPropertyText(property_id);
  *name = texts ? PanelText(texts->name) : L"";
  *description = texts ? PanelText(texts->description) : L"";
  *choices = texts && texts->choices ? PanelText(texts->choices) : L"";
  return 1;
}

void CBaseDialog::BuildPropertyList() {
  if (!layout_ || list_) return;
  RECT rect = {0, 0, 0, 0};
  HWND placeholder = Item(kPropertyListPlaceholder);
  // GetWindowRect gives screen coordinates, and mapping both corners turns them into the dialog's
  // client coordinates, in which a child window is placed. Without a placeholder the rectangle
  // stays empty.
  if (placeholder) {
    ::GetWindowRect(placeholder, &rect);
    ::MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&rect), 2);
  }
  list_ = std::make_unique<PropertyList>();
  if (!list_->Create(Handle(), rect, kPropertyListPlaceholder + 1)) return;
  // Puts the list right behind the placeholder in z-order, which is also the tab order among a
  // dialog's children.
  if (placeholder) ::SetWindowPos(list_->Handle(), placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  list_->SetNotifyTarget(Handle());
  group_ = nullptr;
  // Both fields must be zero to end the layout. Check and choice rows go under the latest group,
  // so a row ahead of the first group is dropped.
  for (const PropertyLayoutRow* row = layout_; row->kind != 0 || row->property_id != 0; ++row) {
    std::wstring name, description, choices;
    GetPropertyText(static_cast<uint32_t>(row->property_id), &name, &description, &choices);
    uint32_t id = static_cast<uint32_t>(row->property_id);
    if (row->kind == kLayoutGroup) {
      group_ = list_->AddGroup(id, name, description);
    } else if (row->kind == kLayoutCheck && group_) {
      list_->AddCheckItem(group_, id, name, description, row->parameter);
    } else if (row->kind == kLayoutChoice && group_) {
      PropertyItem* item = list_->AddChoiceItem(group_, id, name, description, row->parameter);
      // For "Ask|Clean|Skip" the bars are at 3 and 9: the loop adds "Ask" and "Clean", start ends
      // at 10, and "Skip" is added after the loop. A part that is left out moves the later choices
      // down by one index.
      size_t start = 0;
      for (size_t bar = choices.find(L'|'); bar != std::wstring::npos; bar = choices.find(L'|', start)) {
        std::wstring part = choices.substr(start, bar - start);
        // A part of one byte or less (an empty one) between bars is left out.
        if (FromWide(part).size() > 1) list_->AddChoice(item, part);
        start = bar + 1;
      }
      if (!choices.empty()) list_->AddChoice(item, choices.substr(start));
    }
  }
  list_->Layout();
}

void CBaseDialog::FitToParent() {
  HWND parent = Parent();
  if (!parent || IsTopLevel()) return;
  RECT client, mine;
  ::GetClientRect(parent, &client);
  ::GetWindowRect(Handle(), &mine);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&mine), 2);
  if (!::EqualRect(&client, &mine)) {
    Move(client.left, client.top, client.right - client.left, client.bottom - client.top, true);
  }
  Redraw(RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

// The list has to be built before the values are shown, because property rows look up their items
// in it. A page with a list window ends with the focus in the list, whatever the focus argument
// says.
int CBaseDialog::InitPage(bool fit, bool focus) {
  keys_.Attach(Handle());
  if (fit) FitToParent();
  if (focus) ::SetFocus(Handle());
  BuildPropertyList();
  if (!UpdateUIFromTemp()) {
    End(IDCANCEL);
    return 0;
  }
  if (list_ && list_->Handle()) {
    if (!list_->Selected()) list_->SelectFirstItem();
    ::SetFocus(list_->ItemWindow());
  }
  return 1;
}

int CBaseDialog::ValidateNumberEdit(int control, int minimum, int maximum) {
  HWND edit = Item(control);
  if (!edit) return 1;
  char typed[64] = "";
  ::GetWindowTextA(edit, typed, sizeof(typed));
  if (typed[0] == '\0') return 1;
  int value = std::atoi(typed);
  char corrected[16];
  if (value < minimum) {
    wsprintfA(corrected, "%d", minimum);
  } else if (value > maximum) {
    wsprintfA(corrected, "%d", maximum);
  } else {
    // Comparing the texts finds input that is in range but not written plainly. With limits 10 and
    // 300, "050" and "50x" both read as 50 and are corrected to "50", while "5" becomes "10" and
    // "500" becomes "300".
    wsprintfA(corrected, "%d", value);
    if (std::strcmp(corrected, typed) == 0) return 1;
  }
  // Built as a string: a translated text of any length fits.
  std::wstring message = PanelText(IDS_ENTER_INTEGER) + L" (" + std::to_wstring(minimum) + L"-" +
                         std::to_wstring(maximum) + L")";
  PanelMessageBox(Handle(), message, MB_OK);
  ::SetWindowTextA(edit, corrected);
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  return 0;
}

}  // namespace kov::panel
