/*
 * Draws and runs a property list made of three windows: an outer one, a child for the rows and a
 * pane describing the selected item. Each window keeps the PropertyList in its user data, and the
 * window procedures pass messages to it. ItemRect works out row geometry from divider_,
 * row_height_ and top_row_, and painting, hit testing and row repaints build on it. A value
 * changed by the user is stored in the item, repainted and then reported to the target by
 * WM_NOTIFY. After filling the list, Layout must be called, since adding items updates neither the
 * scroll bar nor the pane.
 */
#include "property_list.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>

#include "kov/ui/module_resources.h"

namespace kov::panel {

const wchar_t kNoItemSelected[] = L"No Item Selected";
const wchar_t kNoItemDescription[] = L"Select an item to see its description.";

namespace {

const wchar_t kListClass[] = L"KovPropertyList";
const wchar_t kItemsClass[] = L"KovPropertyListItems";
const wchar_t kPaneClass[] = L"KovPropertyListPane";

// The two fonts every list of the process shares: the system's message font
// and its bold form, made with the first list and freed with the last.
struct SharedFonts {
  int users = 0;
  HFONT normal = nullptr;
  HFONT bold = nullptr;
};
SharedFonts g_fonts;

int CALLBACK FamilyFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Returning 0 stops the enumeration: one match answers the question.
  return 0;
}

void AcquireFonts(HWND window) {
  // The first caller sees 0 and goes on to make the fonts; later ones just add to the count.
  if (g_fonts.users++ > 0) return;
  NONCLIENTMETRICSW metrics = {};
  // SystemParametersInfoW refuses the structure unless cbSize is set first.
  metrics.cbSize = sizeof(metrics);
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  LOGFONTW font = metrics.lfMessageFont;
  HDC dc = ::GetDC(window);
  font.lfCharSet = static_cast<BYTE>(::GetTextCharset(dc));
  // Character sets 0 to 2 are ANSI, default and symbol. For these the face is replaced; for
  // others, such as Shift-JIS (128), the message font's own face stays, as it can show their
  // characters.
  if (font.lfCharSet <= 2) {
    bool found = false;
    LOGFONTW wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpyW(wanted.lfFaceName, L"MS Sans Serif");
    ::EnumFontFamiliesExW(dc, &wanted, FamilyFound, reinterpret_cast<LPARAM>(&found), 0);
    lstrcpyW(font.lfFaceName, found ? L"MS Sans Serif" : L"Tahoma");
  }
  ::ReleaseDC(window, dc);
  g_fonts.normal = ::CreateFontIndirectW(&font);
  // Only the weight changes, so the bold font keeps the face and height of the normal one.
  font.lfWeight = FW_BOLD;
  g_fonts.bold = ::CreateFontIndirectW(&font);
}

// The window classes, registered by the first list of this copy of the
// module and unregistered with the last one: a library unloaded and loaded
// again finds no class of its earlier copy.
bool g_classes_registered = false;

void UnregisterClasses() {
  if (!g_classes_registered) return;
  HINSTANCE module = ui::OwnModule();
  for (const wchar_t* name : {kListClass, kItemsClass, kPaneClass}) ::UnregisterClassW(name, module);
  g_classes_registered = false;
}

// Registers `window_class`; a class of that name left by an earlier copy of
// the module (unloaded without unregistering) is replaced.
bool RegisterOwnClass(const WNDCLASSW& window_class) {
  if (::RegisterClassW(&window_class)) return true;
  if (::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  // Unregistering succeeds only when no window uses the class, which is what tells a leftover from
  // a class in use.
  if (::UnregisterClassW(window_class.lpszClassName, window_class.hInstance))
    return ::RegisterClassW(&window_class) != 0;
  // Windows of it still exist: it is this copy's own class.
  WNDCLASSW existing = {};
  // Comparing the window procedure makes sure that new windows would run this copy's code.
  return ::GetClassInfoW(window_class.hInstance, window_class.lpszClassName, &existing) &&
         existing.lpfnWndProc == window_class.lpfnWndProc;
}

void ReleaseFonts() {
  // A call without a matching AcquireFonts leaves the count at 0 instead of taking it below.
  if (g_fonts.users == 0 || --g_fonts.users > 0) return;
  ::DeleteObject(g_fonts.normal);
  ::DeleteObject(g_fonts.bold);
  g_fonts.normal = g_fonts.bold = nullptr;
  // UnregisterClassW refuses while a window of the class exists, so the destructor destroys the
  // windows before it calls ReleaseFonts.
  UnregisterClasses();
}

// Size scaled from 96 DPI to the screen's.
int Scaled(HWND window, int pixels) {
  HDC dc = ::GetDC(window);
  int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(window, dc);
  // At 144 DPI, 12 pixels become 12 * 144 / 96 = 18. A DPI of 0 counts as 96 and leaves the size
  // unchanged.
  return ::MulDiv(pixels, dpi > 0 ? dpi : 96, 96);
}

bool Inside(const RECT& rect, POINT point) { return ::PtInRect(&rect, point) != FALSE; }

}  // namespace

// ---- creation -----------------------------------------------------------------

PropertyList::PropertyList() = default;

PropertyList::~PropertyList() {
  if (hwnd_) {
    // Notifications and the user data go first, so that messages sent while the windows are
    // destroyed reach DefWindowProcW and not an object half torn down.
    notify_ = false;
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::SetWindowLongPtrW(items_hwnd_, GWLP_USERDATA, 0);
    ::SetWindowLongPtrW(pane_hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
    // Create calls AcquireFonts right after hwnd_ is set, so a non-null hwnd_ means that one use
    // is held.
    ReleaseFonts();
  }
}

bool PropertyList::RegisterClasses() {
  if (g_classes_registered) return true;
  HINSTANCE module = ui::OwnModule();
  WNDCLASSW list = {};
  list.lpfnWndProc = ListProc;
  list.hInstance = module;
  list.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  list.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  list.lpszClassName = kListClass;
  WNDCLASSW items = list;
  // Without CS_DBLCLKS the window gets no WM_LBUTTONDBLCLK, and OnDoubleClick would not run.
  items.style = CS_DBLCLKS;
  items.lpfnWndProc = ItemsProc;
  // No background brush: PaintItems covers the whole client area, and erasing before it would
  // flicker.
  items.hbrBackground = nullptr;
  items.lpszClassName = kItemsClass;
  WNDCLASSW pane = list;
  pane.lpfnWndProc = PaneProc;
  pane.hbrBackground = nullptr;
  pane.lpszClassName = kPaneClass;
  // After a failure the flag stays false and the next Create tries again; RegisterOwnClass copes
  // with the classes that were already registered.
  g_classes_registered = RegisterOwnClass(list) && RegisterOwnClass(items) && RegisterOwnClass(pane);
  return g_classes_registered;
}

bool PropertyList::Create(HWND parent, const RECT& rect, int id) {
  if (hwnd_ || !RegisterClasses()) return false;
  HINSTANCE module = ui::OwnModule();
  hwnd_ = ::CreateWindowExW(0, kListClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN,
                            rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
  if (!hwnd_) return false;
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The fonts must exist before the row height is measured below.
  AcquireFonts(hwnd_);
  items_hwnd_ = ::CreateWindowExW(
      WS_EX_CLIENTEDGE, kItemsClass, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, 0, 0, 0, 0, hwnd_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kItemWindowId)), module, nullptr);
  pane_hwnd_ = ::CreateWindowExW(0, kPaneClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd_, nullptr,
                                 module, nullptr);
  // hwnd_ stays set, so the destructor still destroys the outer window and gives the fonts back.
  if (!items_hwnd_ || !pane_hwnd_) return false;
  ::SetWindowLongPtrW(items_hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(pane_hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  HDC dc = ::GetDC(items_hwnd_);
  HGDIOBJ old = ::SelectObject(dc, g_fonts.bold);
  TEXTMETRICW metrics = {};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(items_hwnd_, dc);
  // A row takes the bold line plus 4 pixels or the scaled check box plus 4, whichever is more. A
  // line of 16 and a box of 13 would give max(20, 17) = 20.
  row_height_ = std::max<int>(metrics.tmHeight + 4, Scaled(hwnd_, kCheckBoxSize) + 4);
  // Messages sent while the outer window was being created found no user data and went to
  // DefWindowProcW, so the children, made with size 0, get their places here.
  Resize();
  return true;
}

void PropertyList::SetNotifyTarget(HWND target) {
  target_ = target;
  notify_ = true;
}

void PropertyList::ShowDescription(bool show) {
  show_description_ = show;
  Resize();
}

void PropertyList::Resize() {
  if (!hwnd_) return;
  RECT client;
  ::GetClientRect(hwnd_, &client);
  // The pane is cut to the client area: a scaled height of 60 in a window 40 high gives a pane of
  // 40 and no room for rows.
  int pane = show_description_ ? std::min<int>(Scaled(hwnd_, kDescriptionHeight), client.bottom) : 0;
  ::MoveWindow(items_hwnd_, 0, 0, client.right, client.bottom - pane, TRUE);
  ::MoveWindow(pane_hwnd_, 0, client.bottom - pane, client.right, pane, TRUE);
  ::ShowWindow(pane_hwnd_, show_description_ ? SW_SHOWNA : SW_HIDE);
  UpdateScroll();
}

// ---- filling ------------------------------------------------------------------

PropertyItem* PropertyList::Adopt(std::unique_ptr<PropertyItem> owned, PropertyItem* parent) {
  // Taken before the move empties the pointer. Each item has its own heap block, so links between
  // items stay valid when the vector grows.
  PropertyItem* item = owned.get();
  owned_.push_back(std::move(owned));
  item->list_ = this;
  item->parent_ = parent;
  // Follows the link pointers to the null at the end, so an empty list needs no special case and
  // items keep the order in which they were added.
  PropertyItem** link = parent ? &parent->first_child_ : &root_;
  while (*link) link = &(*link)->next_;
  *link = item;
  Notify(kPlnItemInserted, item);
  return item;
}

PropertyItem* PropertyList::AddGroup(uint32_t property_id, const std::wstring& name,
                                     const std::wstring& description) {
  return Adopt(std::make_unique<PropertyItem>(PropertyItem::Type::kGroup, property_id, name, description, 0),
               nullptr);
}

PropertyItem* PropertyList::AddCheckItem(PropertyItem* group, uint32_t property_id, const std::wstring& name,
                                         const std::wstring& description, uint32_t style) {
  if (!group) return nullptr;
  return Adopt(
      std::make_unique<PropertyItem>(PropertyItem::Type::kCheck, property_id, name, description, style),
      group);
}

PropertyItem* PropertyList::AddChoiceItem(PropertyItem* group, uint32_t property_id, const std::wstring& name,
                                          const std::wstring& description, uint32_t style) {
  if (!group) return nullptr;
  return Adopt(
      std::make_unique<PropertyItem>(PropertyItem::Type::kChoice, property_id, name, description, style),
      group);
}

void PropertyList::AddChoice(PropertyItem* item, const std::wstring& text) {
  // Null is passed over, so the result of an AddChoiceItem that failed can be handed on unchecked.
  if (item && item->GetType() == PropertyItem::Type::kChoice) item->AddChoice(text);
}

void PropertyList::Layout() {
  UpdateScroll();
  UpdatePane();
  if (items_hwnd_) ::InvalidateRect(items_hwnd_, nullptr, TRUE);
}

PropertyItem* PropertyList::FindItem(uint32_t property_id) const {
  // Searches in the order of adding, folded groups included; if an id occurs twice, the first item
  // is returned.
  for (const auto& item : owned_) {
    if (item->PropertyId() == property_id) return item.get();
  }
  return nullptr;
}

// Sends no notification, unlike a toggle by the user, so loading stored values does not look like
// a change by hand. A read-only item is set as well.
void PropertyList::SetCheckValue(PropertyItem* item, bool checked) {
  if (!item) return;
  item->SetChecked(checked);
  RepaintItem(item);
}

void PropertyList::SetChoiceIndex(PropertyItem* item, int index) {
  // An index out of range is ignored and the item keeps its former choice.
  if (!item || index < 0 || index >= static_cast<int>(item->Choices().size())) return;
  item->SetChoiceIndex(index);
  RepaintItem(item);
}

void PropertyList::SetReadOnly(PropertyItem* item, bool read_only) {
  if (!item) return;
  item->SetReadOnly(read_only);
  RepaintItem(item);
}

void PropertyList::SetItemName(PropertyItem* item, const std::wstring& name) {
  if (!item) return;
  item->SetName(name);
  RepaintItem(item);
  // The pane's title is the selected item's name, so it has to follow.
  if (item == selected_) UpdatePane();
}

void PropertyList::RepaintItem(const PropertyItem* item) {
  RECT row;
  // ItemRect fails for an item inside a folded group, and then there is nothing to repaint.
  if (items_hwnd_ && ItemRect(item, Part::kRow, &row)) ::InvalidateRect(items_hwnd_, &row, FALSE);
}

// ---- visible rows and geometry ------------------------------------------------

std::vector<PropertyItem*> PropertyList::VisibleItems() const {
  // Goes two levels deep, groups and their children. A position in this vector is the row index
  // that top_row_, VisibleIndex and ItemAtRow count in.
  std::vector<PropertyItem*> rows;
  for (PropertyItem* group = root_; group; group = group->next_) {
    rows.push_back(group);
    if (!group->IsExpanded()) continue;
    for (PropertyItem* child = group->first_child_; child; child = child->next_) rows.push_back(child);
  }
  return rows;
}

int PropertyList::VisibleIndex(const PropertyItem* item) const {
  std::vector<PropertyItem*> rows = VisibleItems();
  auto found = std::find(rows.begin(), rows.end(), item);
  // -1 stands for an item without a row, such as a child of a folded group.
  return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

int PropertyList::ItemsClientWidth() const {
  RECT client = {};
  if (items_hwnd_) ::GetClientRect(items_hwnd_, &client);
  return client.right;
}

bool PropertyList::ItemRect(const PropertyItem* item, Part part, RECT* rect) const {
  int index = item ? VisibleIndex(item) : -1;
  if (index < 0) return false;
  // Rows scrolled off the top get a negative position: index 2 with top_row_ 5 and rows of 20
  // gives -60. Being scrolled out of view is not a failure; having no row is.
  int top = (index - top_row_) * row_height_;
  RECT row = {0, top, ItemsClientWidth(), top + row_height_};
  int indent = item->Depth() * kIndent;
  switch (part) {
    case Part::kRow:
      *rect = row;
      return true;
    case Part::kExpandBox: {
      if (!item->HasChildren()) return false;
      int y = top + (row_height_ - kExpandBoxSize) / 2;
      *rect = {indent + kExpandBoxLeft, y, indent + kExpandBoxLeft + kExpandBoxSize, y + kExpandBoxSize};
      return true;
    }
    // A row with children has no value column, so its name may run across the divider to the right
    // edge.
    case Part::kName:
      *rect = {indent + kIndent, top, item->HasChildren() ? row.right : divider_, row.bottom};
      return true;
    case Part::kValue:
      if (item->HasChildren() || item->GetType() == PropertyItem::Type::kGroup) return false;
      *rect = {divider_ + 1, top, row.right, row.bottom};
      return true;
    case Part::kCheckBox: {
      if (item->GetType() != PropertyItem::Type::kCheck) return false;
      // The cap keeps at least 2 pixels free above and below the box.
      int size = std::min(row_height_ - 4, Scaled(items_hwnd_, kCheckBoxSize));
      // The box starts beyond the divider's grab zone, so a click on it is not taken for a drag of
      // the divider.
      int y = top + (row_height_ - size) / 2;
      *rect = {divider_ + 2 + kDividerHitSlack, y, divider_ + 2 + kDividerHitSlack + size, y + size};
      return true;
    }
  }
  return false;
}

bool PropertyList::ChoiceRect(const PropertyItem* item, int index, RECT* rect) const {
  if (!item || item->GetType() != PropertyItem::Type::kChoice) return false;
  if (index < 0 || index >= static_cast<int>(item->Choices().size())) return false;
  RECT value;
  if (!ItemRect(item, Part::kValue, &value)) return false;
  // The value column is shared evenly between the choices.
  int count = static_cast<int>(item->Choices().size());
  int left = value.left + kDividerHitSlack + 1;
  // With left at 100, the right edge at 401 and three choices, width is 301 / 3 = 100: choice 1
  // covers 200 to 300 and the last pixel stays unused. The minimum of 1 keeps the rectangles in
  // order when the column is too narrow.
  int width = std::max(1, static_cast<int>((value.right - left) / count));
  *rect = {left + index * width, value.top, left + (index + 1) * width, value.bottom};
  return true;
}

PropertyItem* PropertyList::ItemAtRow(int y, int* row_top) const {
  // Refused first because division rounds toward zero: -5 / 20 is 0 and would name the top row.
  if (y < 0) return nullptr;
  std::vector<PropertyItem*> rows = VisibleItems();
  // The inverse of ItemRect's top: y 45 with rows of 20 and top_row_ 3 gives 3 + 2 = 5.
  int index = top_row_ + y / row_height_;
  if (index < 0 || index >= static_cast<int>(rows.size())) return nullptr;
  if (row_top) *row_top = (index - top_row_) * row_height_;
  return rows[static_cast<size_t>(index)];
}

PropertyList::Hit PropertyList::HitTest(POINT point, PropertyItem** item) const {
  *item = ItemAtRow(point.y, nullptr);
  if (!*item) return Hit::kNone;
  // Tested first, so the divider wins within its slack on both sides. Rows with children show no
  // divider and cannot be used to drag it.
  if (!(*item)->HasChildren() && std::abs(point.x - divider_) <= kDividerHitSlack) return Hit::kDivider;
  RECT box;
  if (ItemRect(*item, Part::kExpandBox, &box)) {
    ::InflateRect(&box, 2, 2);
    // The box was widened by 2 pixels on each side for this test alone, which makes it easier to
    // hit than it looks.
    if (Inside(box, point)) return Hit::kExpandBox;
  }
  if (!(*item)->HasChildren() && point.x > divider_ + kDividerHitSlack) return Hit::kValue;
  // Whatever is left counts as the name, the margin at the left included.
  return Hit::kName;
}

// ---- notifications, selection, expansion ----------------------------------------

LRESULT PropertyList::Notify(int code, PropertyItem* item) {
  // When nothing is sent the answer is 0, which callers take as consent: folding, dragging and
  // editing go ahead unless the target returns something else.
  if (!notify_ || !target_ || !hwnd_ || !::IsWindow(hwnd_)) return 0;
  NMPROPERTYITEM notice = {};
  notice.header.hwndFrom = hwnd_;
  notice.header.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(hwnd_));
  notice.header.code = static_cast<UINT>(code);
  notice.item = item;
  // Sent and not posted, because the notice lives on this stack and the caller needs the answer.
  return ::SendMessageW(target_, WM_NOTIFY, notice.header.idFrom, reinterpret_cast<LPARAM>(&notice));
}

void PropertyList::Select(PropertyItem* item) {
  // Selecting the same item again sends no second notification.
  if (item == selected_) return;
  if (selected_) {
    selected_->SetSelected(false);
    RepaintItem(selected_);
  }
  selected_ = item;
  if (item) {
    item->SetSelected(true);
    // This may scroll, so it comes before the repaint, whose rectangle depends on top_row_.
    EnsureVisible(item);
    RepaintItem(item);
  }
  UpdatePane();
  // Sent last, so that the handler finds the selection and the pane already up to date. The item
  // is null when the selection was cleared.
  Notify(kPlnSelectionChanged, item);
}

void PropertyList::SelectFirstItem() {
  if (root_) Select(root_);
}

bool PropertyList::Expand(PropertyItem* item, bool expand) {
  if (!item || !item->HasChildren() || item->IsExpanded() == expand) return false;
  // Asked before the state changes, so a non-zero answer prevents the folding or unfolding.
  if (Notify(kPlnItemExpanding, item) != 0) return false;
  item->SetExpanded(expand);
  // Folding removes the children's rows, so a selected child passes the selection to its group;
  // otherwise it would rest on a row nobody sees.
  if (!expand && selected_ && selected_->Parent() == item) Select(item);
  UpdateScroll();
  if (items_hwnd_) ::InvalidateRect(items_hwnd_, nullptr, TRUE);
  return true;
}

// ---- scrolling ------------------------------------------------------------------

void PropertyList::UpdateScroll() {
  if (!items_hwnd_) return;
  RECT client;
  ::GetClientRect(items_hwnd_, &client);
  int rows = static_cast<int>(VisibleItems().size());
  // Counts whole rows, and at least 1 even in a window lower than a row.
  int page = std::max(1, static_cast<int>(client.bottom / row_height_));
  // rows - page is the last top row that still fills the window: 30 rows and a page of 12 give 18.
  // With 5 rows it is -7, and the outer max makes that 0.
  top_row_ = std::max(0, std::min(top_row_, rows - page));
  SCROLLINFO info = {};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // nMax is inclusive, hence the - 1. Windows hides the bar when the page covers the whole range.
  info.nMax = rows - 1;
  info.nPage = static_cast<UINT>(page);
  info.nPos = top_row_;
  ::SetScrollInfo(items_hwnd_, SB_VERT, &info, TRUE);
}

void PropertyList::ScrollTo(int top_row) {
  int before = top_row_;
  top_row_ = top_row;
  // This brings top_row_ back into range, so callers may pass a row beyond either end. Comparing
  // afterwards saves the repaint when the view did not move.
  UpdateScroll();
  if (top_row_ != before) ::InvalidateRect(items_hwnd_, nullptr, TRUE);
}

void PropertyList::EnsureVisible(const PropertyItem* item) {
  int index = VisibleIndex(item);
  if (index < 0 || !items_hwnd_) return;
  RECT client;
  ::GetClientRect(items_hwnd_, &client);
  int page = std::max(1, static_cast<int>(client.bottom / row_height_));
  // Scrolls as little as needed: an item above becomes the first row, one below the last. With a
  // page of 10 and top_row_ 0, index 14 scrolls to 14 - 10 + 1 = 5.
  if (index < top_row_)
    ScrollTo(index);
  else if (index >= top_row_ + page)
    ScrollTo(index - page + 1);
}

// ---- description pane -----------------------------------------------------------

std::wstring PropertyList::PaneTitle() const {
  if (selected_) return selected_->Name();
  // The hint appears only when there is something to select; an empty list leaves the pane blank.
  return root_ ? kNoItemSelected : L"";
}

std::wstring PropertyList::PaneDescription() const {
  if (selected_) return selected_->Description();
  return root_ ? kNoItemDescription : L"";
}

void PropertyList::UpdatePane() {
  if (!pane_hwnd_) return;
  ::SetWindowTextW(pane_hwnd_, PaneDescription().c_str());
  ::InvalidateRect(pane_hwnd_, nullptr, TRUE);
}

void PropertyList::PaintPane(HDC dc) {
  RECT client;
  ::GetClientRect(pane_hwnd_, &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  RECT box = client;
  // Leaves a strip of face colour between the rows and the pane.
  box.top += 2;
  ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_WINDOW));
  ::DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT | BF_FLAT);
  ::InflateRect(&box, -4, -4);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(IsEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  // Kept to be selected back at the end, so that the shared font does not stay in the device
  // context.
  HGDIOBJ old = ::SelectObject(dc, g_fonts.bold);
  std::wstring title = PaneTitle();
  // DT_CALCRECT measures without drawing; the height found places the title and, one pixel below
  // it, the description.
  RECT line = box;
  ::DrawTextW(dc, title.c_str(), -1, &line, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_CALCRECT);
  RECT title_rect = box;
  title_rect.bottom = box.top + (line.bottom - line.top);
  ::DrawTextW(dc, title.c_str(), -1, &title_rect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  ::SelectObject(dc, g_fonts.normal);
  RECT text = box;
  text.top = title_rect.bottom + 1;
  std::wstring description = PaneDescription();
  ::DrawTextW(dc, description.c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
  ::SelectObject(dc, old);
}

// ---- painting -------------------------------------------------------------------

void PropertyList::PaintItems(HDC target) {
  RECT client;
  ::GetClientRect(items_hwnd_, &client);
  // The rows are drawn into a memory bitmap and copied in one go, so the screen shows no
  // half-painted state.
  HDC dc = ::CreateCompatibleDC(target);
  // At least 1 by 1, since the client area can be empty.
  HBITMAP bitmap = ::CreateCompatibleBitmap(target, std::max(1L, client.right), std::max(1L, client.bottom));
  // Selected back before the end, because a bitmap must not be deleted while a device context
  // holds it.
  HGDIOBJ old_bitmap = ::SelectObject(dc, bitmap);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
  ::SetBkMode(dc, TRANSPARENT);
  std::vector<PropertyItem*> rows = VisibleItems();
  // UpdateScroll keeps top_row_ at 0 or above, so the cast cannot wrap around.
  for (size_t i = static_cast<size_t>(top_row_); i < rows.size(); ++i) {
    int top = (static_cast<int>(i) - top_row_) * row_height_;
    // A row cut by the lower edge is still drawn; the first one wholly below ends the loop.
    if (top >= client.bottom) break;
    RECT row = {0, top, client.right, top + row_height_};
    PaintItem(dc, rows[i], row);
  }
  ::BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ::SelectObject(dc, old_bitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
}

void PropertyList::PaintItem(HDC dc, PropertyItem* item, const RECT& row) {
  bool enabled = IsEnabled();
  bool group = item->GetType() == PropertyItem::Type::kGroup;
  bool focused = ::GetFocus() == items_hwnd_;
  // Groups sit on the face colour across the row; items leave the margin in it.
  RECT margin = row;
  if (!group) margin.right = kIndent;
  ::FillRect(dc, &margin, ::GetSysColorBrush(COLOR_BTNFACE));

  RECT name;
  ItemRect(item, Part::kName, &name);
  if (item->IsSelected()) {
    RECT band = name;
    band.left -= 2;
    ::FillRect(dc, &band, ::GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNSHADOW));
  }
  // The later assignments win: the selection colour replaces the grey of a disabled list, which
  // replaces the item's own label colour.
  COLORREF colour =
      item->LabelColour() != CLR_INVALID ? item->LabelColour() : ::GetSysColor(COLOR_WINDOWTEXT);
  if (!enabled) colour = ::GetSysColor(COLOR_GRAYTEXT);
  if (item->IsSelected()) colour = ::GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOW);
  ::SetTextColor(dc, colour);
  HGDIOBJ old = ::SelectObject(dc, group ? g_fonts.bold : g_fonts.normal);
  RECT text = name;
  text.left += 2;
  ::DrawTextW(dc, item->Name().c_str(), -1, &text,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  ::SelectObject(dc, old);

  RECT box;
  // False for rows without children, which get no box.
  if (ItemRect(item, Part::kExpandBox, &box)) {
    ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_WINDOW));
    ::FrameRect(dc, &box, ::GetSysColorBrush(COLOR_BTNSHADOW));
    HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ old_pen = ::SelectObject(dc, pen);
    int mid_y = (box.top + box.bottom) / 2, mid_x = (box.left + box.right) / 2;
    ::MoveToEx(dc, box.left + 2, mid_y, nullptr);
    ::LineTo(dc, box.right - 2, mid_y);
    // The horizontal stroke alone is a minus; a folded group gets the vertical one too, making a
    // plus.
    if (!item->IsExpanded()) {
      ::MoveToEx(dc, mid_x, box.top + 2, nullptr);
      ::LineTo(dc, mid_x, box.bottom - 2);
    }
    ::SelectObject(dc, old_pen);
    ::DeleteObject(pen);
  }

  if (!group) {
    RECT value;
    ItemRect(item, Part::kValue, &value);
    ::FillRect(dc, &value, ::GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    // Grid: the divider and a line under each item.
    HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNFACE));
    HGDIOBJ old_pen = ::SelectObject(dc, pen);
    ::MoveToEx(dc, divider_, row.top, nullptr);
    ::LineTo(dc, divider_, row.bottom);
    ::MoveToEx(dc, kIndent, row.bottom - 1, nullptr);
    ::LineTo(dc, row.right, row.bottom - 1);
    ::SelectObject(dc, old_pen);
    ::DeleteObject(pen);
    // This changes the look alone. The input handlers and Step are what refuse the change.
    UINT inactive = (!enabled || item->IsReadOnly()) ? DFCS_INACTIVE : 0;
    if (item->GetType() == PropertyItem::Type::kCheck) {
      RECT check;
      ItemRect(item, Part::kCheckBox, &check);
      ::DrawFrameControl(dc, &check, DFC_BUTTON,
                         DFCS_BUTTONCHECK | (item->IsChecked() ? DFCS_CHECKED : 0) | inactive);
      if (item->Style() & kCheckCaptionStyle) {
        RECT caption = {check.right + 4, row.top, row.right, row.bottom};
        ::SetTextColor(dc, ::GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        old = ::SelectObject(dc, g_fonts.normal);
        ::DrawTextW(dc, item->IsChecked() ? kCheckedCaption : kUncheckedCaption, -1, &caption,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        ::SelectObject(dc, old);
      }
    } else if (item->GetType() == PropertyItem::Type::kChoice) {
      old = ::SelectObject(dc, g_fonts.normal);
      ::SetTextColor(dc, ::GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      for (int i = 0; i < static_cast<int>(item->Choices().size()); ++i) {
        RECT choice;
        ChoiceRect(item, i, &choice);
        int size = std::min(row_height_ - 4, Scaled(items_hwnd_, kCheckBoxSize));
        // The mark is centred in the row: a size of 16 in a row of 20 starts 2 pixels down.
        RECT mark = {choice.left, choice.top + (row_height_ - size) / 2, choice.left + size, 0};
        mark.bottom = mark.top + size;
        ::DrawFrameControl(dc, &mark, DFC_BUTTON,
                           DFCS_BUTTONRADIO | (i == item->ChoiceIndex() ? DFCS_CHECKED : 0) | inactive);
        RECT label = {mark.right + 3, choice.top, choice.right, choice.bottom};
        ::DrawTextW(dc, item->Choices()[static_cast<size_t>(i)].c_str(), -1, &label,
                    DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      }
      ::SelectObject(dc, old);
    }
  }
}

// ---- input ------------------------------------------------------------------------

void PropertyList::OnLeftDown(POINT point) {
  if (!IsEnabled()) return;
  // A null item says no more than that the list was pressed. A changed value is told by a second
  // NM_CLICK that names the item.
  Notify(NM_CLICK, nullptr);
  ::SetFocus(items_hwnd_);
  PropertyItem* item = nullptr;
  switch (HitTest(point, &item)) {
    case Hit::kDivider:
      if (Notify(kPlnDividerDragging, nullptr) == 0) {
        // The capture keeps moves and the button release coming here when the pointer leaves the
        // window.
        dragging_divider_ = true;
        ::SetCapture(items_hwnd_);
      }
      return;
    case Hit::kExpandBox:
      Expand(item, !item->IsExpanded());
      return;
    case Hit::kValue:
      Select(item);
      // The press is only remembered; the value changes in OnLeftUp, so releasing outside the box
      // or choice leaves it alone.
      if (!item->IsReadOnly() && Notify(kPlnBeginEdit, item) == 0) pressed_ = item;
      return;
    case Hit::kName:
      Select(item);
      return;
    case Hit::kNone:
      Select(nullptr);
      return;
  }
}

void PropertyList::OnLeftUp(POINT point) {
  if (dragging_divider_) {
    // The release that ends a drag changes no item, even if the pointer is over a check box.
    dragging_divider_ = false;
    ::ReleaseCapture();
    return;
  }
  PropertyItem* item = pressed_;
  pressed_ = nullptr;
  // Checked again because the item or the list may have been locked between press and release.
  if (!item || item->IsReadOnly() || !IsEnabled()) return;
  bool changed = false;
  if (item->GetType() == PropertyItem::Type::kCheck) {
    RECT box;
    // The release must fall in the box itself; the rest of the value column does nothing.
    if (ItemRect(item, Part::kCheckBox, &box) && Inside(box, point)) changed = item->Step();
  } else if (item->GetType() == PropertyItem::Type::kChoice) {
    for (int i = 0; i < static_cast<int>(item->Choices().size()); ++i) {
      RECT choice;
      // A click on the choice already set is no change and is not reported.
      if (ChoiceRect(item, i, &choice) && Inside(choice, point) && i != item->ChoiceIndex()) {
        item->SetChoiceIndex(i);
        changed = true;
      }
    }
  }
  if (!changed) return;
  RepaintItem(item);
  Notify(NM_CLICK, item);
}

void PropertyList::OnDoubleClick(POINT point) {
  if (!IsEnabled()) return;
  Notify(NM_DBLCLK, nullptr);
  PropertyItem* item = nullptr;
  Hit hit = HitTest(point, &item);
  // Windows sends the double click in place of the second button press, so on a check box just the
  // first click of the pair counts.
  if (hit == Hit::kDivider) {
    HDC dc = ::GetDC(items_hwnd_);
    int widest = 0;
    for (PropertyItem* row : VisibleItems()) {
      // Names of rows with children run over the divider and need no room before it.
      if (row->HasChildren()) continue;
      HGDIOBJ old = ::SelectObject(dc, g_fonts.normal);
      SIZE size = {};
      ::GetTextExtentPoint32W(dc, row->Name().c_str(), static_cast<int>(row->Name().size()), &size);
      ::SelectObject(dc, old);
      // The sum is the place where PaintItem starts the name's text, plus the width of the text.
      widest = std::max(widest, static_cast<int>(row->Depth() * kIndent + kIndent + 2 + size.cx));
    }
    ::ReleaseDC(items_hwnd_, dc);
    // Adds a little room after the widest name but keeps off the right edge. The lower limit is
    // applied last, so it wins in a window too narrow for both.
    divider_ = std::max(kDividerMargin, std::min(widest + 5, ItemsClientWidth() - 25));
    ::InvalidateRect(items_hwnd_, nullptr, TRUE);
  } else if (item && item->HasChildren()) {
    Select(item);
    Expand(item, !item->IsExpanded());
  }
}

void PropertyList::OnMouseMove(POINT point) {
  if (!dragging_divider_) return;
  int width = ItemsClientWidth();
  // Captured moves can lie outside the window, even at a negative x, so the divider is held
  // kDividerMargin from either edge; when both cannot be met, the left limit wins.
  int divider = std::max(kDividerMargin, std::min(static_cast<int>(point.x), width - kDividerMargin));
  if (divider != divider_) {
    divider_ = divider;
    ::InvalidateRect(items_hwnd_, nullptr, FALSE);
  }
}

void PropertyList::StepSelected() {
  // Step refuses groups, read-only items and choice items without choices, so for these nothing is
  // repainted or sent.
  if (!selected_ || !selected_->Step()) return;
  RepaintItem(selected_);
  Notify(NM_CLICK, selected_);
}

void PropertyList::OnKey(UINT key) {
  if (!IsEnabled()) return;
  std::vector<PropertyItem*> rows = VisibleItems();
  // Tab must still be able to leave an empty list.
  if (rows.empty() && key != VK_TAB) return;
  int index = selected_ ? VisibleIndex(selected_) : -1;
  auto move = [&](int step) {
    // Stops at the ends without wrapping: among 8 rows, index 7 plus 1 stays 7. With no selection,
    // a step in either direction goes to row 0.
    int next = index < 0 ? 0 : std::max(0, std::min(index + step, static_cast<int>(rows.size()) - 1));
    Select(rows[static_cast<size_t>(next)]);
  };
  switch (key) {
    // With an lParam of 0, WM_NEXTDLGCTL reads wParam 0 as the next control and 1 as the previous
    // one, so Shift+Tab goes back.
    case VK_TAB:
      ::SendMessageW(::GetParent(hwnd_), WM_NEXTDLGCTL, (::GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
      break;
    case VK_RETURN:
      // Check and choice items change in place; they have no editor to open.
      if (selected_ && !selected_->IsReadOnly()) Notify(kPlnBeginEdit, selected_);
      break;
    case VK_SPACE:
      StepSelected();
      break;
    case VK_HOME:
      Select(rows.front());
      break;
    case VK_END:
      Select(rows.back());
      break;
    case VK_LEFT:
      // Left folds an open group first and otherwise moves up a row; Right does the opposite,
      // unfolding first and then moving down.
      if (selected_ && selected_->HasChildren() && selected_->IsExpanded())
        Expand(selected_, false);
      else
        move(-1);
      break;
    case VK_RIGHT:
      if (selected_ && selected_->HasChildren() && !selected_->IsExpanded())
        Expand(selected_, true);
      else
        move(1);
      break;
    case VK_UP:
      move(-1);
      break;
    case VK_DOWN:
      move(1);
      break;
    default:
      break;
  }
}

LRESULT PropertyList::OnItemsMessage(UINT message, WPARAM w, LPARAM l) {
  // The macros keep the sign, which matters for captured moves above or left of the window. The
  // point has meaning for the mouse button and move messages alone.
  POINT point = {GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(items_hwnd_, &paint);
      PaintItems(dc);
      ::EndPaint(items_hwnd_, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased, since PaintItems fills it.
      return 1;
    case WM_SIZE:
      UpdateScroll();
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftDown(point);
      return 0;
    case WM_LBUTTONUP:
      OnLeftUp(point);
      return 0;
    case WM_LBUTTONDBLCLK:
      OnDoubleClick(point);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(point);
      return 0;
    case WM_SETCURSOR: {
      // WM_SETCURSOR carries no position, so the pointer is asked for.
      POINT cursor;
      ::GetCursorPos(&cursor);
      ::ScreenToClient(items_hwnd_, &cursor);
      PropertyItem* item = nullptr;
      // The low word is the hit-test code; over the scroll bar or the border it is not HTCLIENT,
      // and the default cursor applies.
      if (LOWORD(l) == HTCLIENT && (dragging_divider_ || HitTest(cursor, &item) == Hit::kDivider)) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_SIZEWE));
        return TRUE;
      }
      break;
    }
    case WM_CAPTURECHANGED:
      // If another window takes the capture no button release comes here, so the drag has to end
      // now.
      dragging_divider_ = false;
      return 0;
    case WM_MOUSEWHEEL: {
      RECT client;
      ::GetClientRect(items_hwnd_, &client);
      // Moves one row per message, whatever the wheel delta, and stays put when the rows fit the
      // window.
      if (static_cast<int>(VisibleItems().size()) * row_height_ > client.bottom)
        ScrollTo(top_row_ + (GET_WHEEL_DELTA_WPARAM(w) > 0 ? -1 : 1));
      return 0;
    }
    case WM_VSCROLL: {
      SCROLLINFO info = {};
      info.cbSize = sizeof(info);
      info.fMask = SIF_ALL;
      ::GetScrollInfo(items_hwnd_, SB_VERT, &info);
      int top = top_row_;
      switch (LOWORD(w)) {
        case SB_LINEUP:
          --top;
          break;
        case SB_LINEDOWN:
          ++top;
          break;
        case SB_PAGEUP:
          top -= static_cast<int>(info.nPage);
          break;
        case SB_PAGEDOWN:
          top += static_cast<int>(info.nPage);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          // nTrackPos has the full 32 bits, while the position in wParam has just 16.
          top = info.nTrackPos;
          break;
        default:
          break;
      }
      ScrollTo(top);
      return 0;
    }
    case WM_KEYDOWN:
      OnKey(static_cast<UINT>(w));
      return 0;
    case WM_GETDLGCODE:
      // Asks the dialog manager to leave the arrow keys to the list; it would otherwise move the
      // focus with them.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // PaintItem colours the selected row by focus, so it must be redrawn when the focus comes or
      // goes.
      if (selected_) RepaintItem(selected_);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(items_hwnd_, message, w, l);
}

LRESULT CALLBACK PropertyList::ItemsProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* list = reinterpret_cast<PropertyList*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Null before Create has set the user data and after the destructor has cleared it.
  if (!list) return ::DefWindowProcW(hwnd, message, w, l);
  return list->OnItemsMessage(message, w, l);
}

LRESULT CALLBACK PropertyList::PaneProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* list = reinterpret_cast<PropertyList*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (list && message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(hwnd, &paint);
    list->PaintPane(dc);
    ::EndPaint(hwnd, &paint);
    return 0;
  }
  // PaintPane fills the whole pane, so erasing is skipped once a list is attached.
  if (list && message == WM_ERASEBKGND) return 1;
  return ::DefWindowProcW(hwnd, message, w, l);
}

LRESULT CALLBACK PropertyList::ListProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* list = reinterpret_cast<PropertyList*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (list) {
    switch (message) {
      case WM_SIZE:
        list->Resize();
        return 0;
      // The outer window handles no keys itself, so focus given to it goes on to the rows.
      case WM_SETFOCUS:
        ::SetFocus(list->items_hwnd_);
        return 0;
      // Both children ask IsEnabled while painting, so they are redrawn when the state changes.
      case WM_ENABLE:
        ::InvalidateRect(list->items_hwnd_, nullptr, TRUE);
        ::InvalidateRect(list->pane_hwnd_, nullptr, TRUE);
        return 0;
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_DESTROY:
        // The dialog is going: no more notifications.
        list->notify_ = false;
        break;
      default:
        break;
    }
  }
  return ::DefWindowProcW(hwnd, message, w, l);
}

}  // namespace kov::panel
