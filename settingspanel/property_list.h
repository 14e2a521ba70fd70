// PropertyList: the panel's custom-drawn two-column list of engine switches.
// An outer window holds an item window that scrolls vertically (child id
// 30000) and a description pane at the bottom showing the selected item's
// name and description. Mouse and keyboard work on the item window; changes
// are told to the notification target as WM_NOTIFY (NMPROPERTYITEM).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "property_item.h"

namespace kov::panel {

// WM_NOTIFY codes of the list (besides NM_CLICK and NM_DBLCLK).
constexpr int kPlnItemInserted = -1101;
constexpr int kPlnItemDeleted = -1102;
constexpr int kPlnValueChanged = -1105;
constexpr int kPlnSelectionChanged = -1107;
constexpr int kPlnItemExpanding = -1108;    // a non-zero answer vetoes
constexpr int kPlnDividerDragging = -1109;  // a non-zero answer vetoes
constexpr int kPlnBeginEdit = -1110;        // a non-zero answer vetoes

struct NMPROPERTYITEM {
  NMHDR header;
  PropertyItem* item;  // null where the notification names none
};

constexpr int kItemWindowId = 30000;
constexpr int kDividerStart = 200;  // column divider at creation
constexpr int kDividerMargin = 16;  // a dragged divider stays this far inside
constexpr int kDividerHitSlack = 5;
constexpr int kIndent = 16;  // per nesting level
constexpr int kExpandBoxSize = 8;
constexpr int kExpandBoxLeft = 4;
constexpr int kCheckBoxSize = 14;
constexpr int kDescriptionHeight = 50;

extern const wchar_t kNoItemSelected[];     // "No Item Selected"
extern const wchar_t kNoItemDescription[];  // "Select an item to see its description."

class PropertyList {
 public:
  PropertyList();
  ~PropertyList();
  PropertyList(const PropertyList&) = delete;
  PropertyList& operator=(const PropertyList&) = delete;

  // Creates the list as child `id` of `parent` over `rect` (parent client
  // coordinates). False when a window could not be made.
  bool Create(HWND parent, const RECT& rect, int id);
  HWND Handle() const { return hwnd_; }
  HWND ItemWindow() const { return items_hwnd_; }
  HWND DescriptionWindow() const { return pane_hwnd_; }
  // Turns notifications to `target` on.
  void SetNotifyTarget(HWND target);
  void ShowDescription(bool show);

  // Filling. Items under a group; null when `group` is null.
  PropertyItem* AddGroup(uint32_t property_id, const std::wstring& name, const std::wstring& description);
  PropertyItem* AddCheckItem(PropertyItem* group, uint32_t property_id, const std::wstring& name,
                             const std::wstring& description, uint32_t style);
  PropertyItem* AddChoiceItem(PropertyItem* group, uint32_t property_id, const std::wstring& name,
                              const std::wstring& description, uint32_t style);
  void AddChoice(PropertyItem* item, const std::wstring& text);
  // Lays the list out after filling (scroll range, pane).
  void Layout();

  PropertyItem* FindItem(uint32_t property_id) const;
  PropertyItem* Root() const { return root_; }
  bool CheckValue(const PropertyItem* item) const { return item && item->IsChecked(); }
  void SetCheckValue(PropertyItem* item, bool checked);
  int ChoiceIndex(const PropertyItem* item) const { return item ? item->ChoiceIndex() : -1; }
  void SetChoiceIndex(PropertyItem* item, int index);
  void SetReadOnly(PropertyItem* item, bool read_only);
  bool IsReadOnly(const PropertyItem* item) const { return item && item->IsReadOnly(); }
  void SetItemName(PropertyItem* item, const std::wstring& name);
  std::wstring ItemName(const PropertyItem* item) const { return item ? item->Name() : std::wstring(); }
  void RepaintItem(const PropertyItem* item);
  bool IsEnabled() const { return hwnd_ && ::IsWindowEnabled(hwnd_); }

  // Selection.
  PropertyItem* Selected() const { return selected_; }
  void Select(PropertyItem* item);  // notifies when the selection moves
  void SelectFirstItem();
  // Expands or collapses a group unless the target vetoes; true when done.
  bool Expand(PropertyItem* item, bool expand);

  int Divider() const { return divider_; }
  // What the description pane shows: the title line and the description.
  std::wstring PaneTitle() const;
  std::wstring PaneDescription() const;

  // Rectangles in item-window client coordinates, for drawing and for
  // callers that click at an item: false when the item is not visible.
  enum class Part { kRow, kExpandBox, kName, kValue, kCheckBox };
  bool ItemRect(const PropertyItem* item, Part part, RECT* rect) const;
  bool ChoiceRect(const PropertyItem* item, int index, RECT* rect) const;
  int RowHeight() const { return row_height_; }

 private:
  enum class Hit { kNone, kDivider, kExpandBox, kValue, kName };

  static LRESULT CALLBACK ListProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK ItemsProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK PaneProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  static bool RegisterClasses();

  PropertyItem* Adopt(std::unique_ptr<PropertyItem> item, PropertyItem* parent);
  std::vector<PropertyItem*> VisibleItems() const;
  int VisibleIndex(const PropertyItem* item) const;
  PropertyItem* ItemAtRow(int y, int* row_top) const;
  Hit HitTest(POINT point, PropertyItem** item) const;
  LRESULT Notify(int code, PropertyItem* item);
  void UpdateScroll();
  void ScrollTo(int top_row);
  void EnsureVisible(const PropertyItem* item);
  void UpdatePane();
  void Resize();
  int ItemsClientWidth() const;

  void PaintItems(HDC dc);
  void PaintItem(HDC dc, PropertyItem* item, const RECT& row);
  void PaintPane(HDC dc);

  LRESULT OnItemsMessage(UINT message, WPARAM w, LPARAM l);
  void OnLeftDown(POINT point);
  void OnLeftUp(POINT point);
  void OnDoubleClick(POINT point);
  void OnMouseMove(POINT point);
  void OnKey(UINT key);
  void StepSelected();

  HWND hwnd_ = nullptr;
  HWND items_hwnd_ = nullptr;
  HWND pane_hwnd_ = nullptr;
  HWND target_ = nullptr;
  bool notify_ = false;
  bool show_description_ = true;
  int divider_ = kDividerStart;
  int row_height_ = 18;
  int top_row_ = 0;
  bool dragging_divider_ = false;
  PropertyItem* pressed_ = nullptr;  // value pressed, waiting for the button to come up

  std::vector<std::unique_ptr<PropertyItem>> owned_;
  PropertyItem* root_ = nullptr;  // the first group; groups are linked as siblings
  PropertyItem* selected_ = nullptr;
};

}  // namespace kov::panel
