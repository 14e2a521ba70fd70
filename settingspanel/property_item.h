// The items of a PropertyList: groups with a bold caption that fold open and
// closed, and under them check items and choice items. Items form a tree
// (first child, next sibling, parent) owned by their list.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kov::panel {

class PropertyList;

class PropertyItem {
 public:
  enum class Type { kGroup, kCheck, kChoice };
  PropertyItem(Type type, uint32_t property_id, std::wstring name, std::wstring description, uint32_t style)
      : type_(type),
        property_id_(property_id),
        name_(std::move(name)),
        description_(std::move(description)),
        style_(style) {}
  virtual ~PropertyItem() = default;
  PropertyItem(const PropertyItem&) = delete;
  PropertyItem& operator=(const PropertyItem&) = delete;

  Type GetType() const { return type_; }
  uint32_t PropertyId() const { return property_id_; }
  const std::wstring& Name() const { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  const std::wstring& Description() const { return description_; }
  uint32_t Style() const { return style_; }
  bool IsReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool IsExpanded() const { return expanded_; }
  void SetExpanded(bool expanded) { expanded_ = expanded; }
  bool IsSelected() const { return selected_; }
  void SetSelected(bool selected) { selected_ = selected; }
  COLORREF LabelColour() const { return label_colour_; }
  void SetLabelColour(COLORREF colour) { label_colour_ = colour; }

  PropertyItem* Parent() const { return parent_; }
  PropertyItem* FirstChild() const { return first_child_; }
  PropertyItem* Next() const { return next_; }
  bool HasChildren() const { return first_child_ != nullptr; }
  int Depth() const;
  PropertyList* List() const { return list_; }

  // Check items.
  bool IsChecked() const { return checked_; }
  void SetChecked(bool checked) { checked_ = checked; }
  // Choice items.
  void AddChoice(const std::wstring& text) { choices_.push_back(text); }
  const std::vector<std::wstring>& Choices() const { return choices_; }
  int ChoiceIndex() const { return choice_; }
  void SetChoiceIndex(int index) { choice_ = index; }

  // Space on the item: a check item toggles, a choice item moves to the
  // next choice (wrapping). False for read-only items and groups.
  bool Step();

 private:
  friend class PropertyList;
  Type type_;
  uint32_t property_id_;
  std::wstring name_;
  std::wstring description_;
  uint32_t style_;
  bool read_only_ = false;
  bool expanded_ = true;
  bool selected_ = false;
  COLORREF label_colour_ = CLR_INVALID;  // CLR_INVALID: the system's text colour
  bool checked_ = false;
  std::vector<std::wstring> choices_;
  int choice_ = 0;

  PropertyItem* parent_ = nullptr;
  PropertyItem* first_child_ = nullptr;
  PropertyItem* next_ = nullptr;
  PropertyList* list_ = nullptr;
};

// The caption texts of a check item, drawn only when its style has bit
// 0x40000 (the panel's items carry 0x400: no caption).
constexpr uint32_t kCheckCaptionStyle = 0x40000;
extern const wchar_t kCheckedCaption[];    // "Checked"
extern const wchar_t kUncheckedCaption[];  // "UnChecked"

}  // namespace kov::panel
