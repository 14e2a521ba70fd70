/*
 * Puts a window procedure in front of a list view's own to handle header clicks, header drawing
 * and Ctrl+A, and passes other messages on to the previous procedure. A header click goes through
 * ColumnClicked and Sort to QuickSort, which reorders the rows by swapping their contents with
 * list view messages; then the owner's callback runs. The window finds its object through a
 * property, so Subclass and Detach set and remove property and procedure as a pair.
 */
#include "sort_list_view.h"

#include <cwchar>
#include <vector>

namespace kov::trust {
namespace {

constexpr wchar_t kSelfProperty[] = L"KovSortListView";

// What moves when two rows change places: the text of each column, the image, the state bits and
// the owner's data value.
struct RowCopy {
  std::vector<std::wstring> texts;
  int image = 0;
  UINT state = 0;
  LPARAM data = 0;
};

}  // namespace

SortListView::~SortListView() { Detach(); }

void SortListView::Subclass(HWND list) {
  Detach();
  Attach(list);
  if (!list) return;
  ::SetPropW(list, kSelfProperty, this);
  previous_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SortListView::Proc)));
}

// Does no window work when nothing is subclassed or the window is already gone, so it can be
// called repeatedly; the destructor relies on that.
void SortListView::Detach() {
  if (hwnd_ && previous_ && ::IsWindow(hwnd_)) {
    ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    ::RemovePropW(hwnd_, kSelfProperty);
  }
  previous_ = nullptr;
  hwnd_ = nullptr;
}

int SortListView::ColumnCount() const {
  HWND header = reinterpret_cast<HWND>(Send(LVM_GETHEADER));
  return header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void SortListView::OwnerDrawHeader() const {
  HWND header = reinterpret_cast<HWND>(Send(LVM_GETHEADER));
  // Reads each format before writing it back, so that the column's alignment bits survive beside
  // the added flag.
  for (int i = 0; header && i < ColumnCount(); ++i) {
    HDITEMW item = {};
    item.mask = HDI_FORMAT;
    ::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    item.fmt |= HDF_OWNERDRAW;
    ::SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
}

void SortListView::ColumnClicked(int column) {
  if (column < 0 || column >= ColumnCount()) return;
  // sort_column_ starts at -1, so the first click on column 2 sorts ascending, the second
  // descending, and a click on column 0 after that ascending again.
  Sort(column, column == sort_column_ ? !ascending_ : true);
}

// The sort order is stored before the rows move because Compare reads it. The header is then
// redrawn to move the triangle, and the callback runs last, when the rows are in their final
// places.
void SortListView::Sort(int column, bool ascending) {
  sort_column_ = column;
  ascending_ = ascending;
  compare_column_ = column;
  QuickSort(0, Count() - 1);
  HWND header = reinterpret_cast<HWND>(Send(LVM_GETHEADER));
  if (header) ::InvalidateRect(header, nullptr, TRUE);
  if (on_sorted_) on_sorted_();
}

int SortListView::Compare(int a, int b) const {
  int order = std::wcscmp(ItemText(a, compare_column_).c_str(), ItemText(b, compare_column_).c_str());
  return ascending_ ? order : -order;
}

// Exchanges the contents of rows a and b while the item indexes stay put. Both rows are copied
// before either is written, since the first write would otherwise destroy what the second needs.
void SortListView::Swap(int a, int b) const {
  if (a == b) return;
  const int columns = ColumnCount();
  RowCopy rows[2];
  const int index[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    for (int c = 0; c < columns; ++c) rows[k].texts.push_back(ItemText(index[k], c));
    LVITEMW item = {};
    item.mask = LVIF_IMAGE | LVIF_STATE | LVIF_PARAM;
    item.iItem = index[k];
    // With all state bits in the mask, selection and focus travel with the row instead of staying
    // at the index.
    item.stateMask = static_cast<UINT>(-1);
    Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    rows[k].image = item.iImage;
    rows[k].state = item.state;
    rows[k].data = item.lParam;
  }
  for (int k = 0; k < 2; ++k) {
    // Row a (k = 0) receives the copy of b, and row b the copy of a.
    const RowCopy& from = rows[1 - k];
    LVITEMW item = {};
    item.mask = LVIF_IMAGE | LVIF_STATE | LVIF_PARAM;
    item.iItem = index[k];
    item.iImage = from.image;
    item.state = from.state;
    item.stateMask = static_cast<UINT>(-1);
    item.lParam = from.data;
    Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    for (int c = 0; c < columns; ++c) SetItemText(index[k], c, from.texts[static_cast<size_t>(c)]);
  }
}

// Sorts rows first to last in place; an empty or one-row range does nothing, so Sort may pass -1
// as last for an empty list. Rows with equal text may change their relative order. Example: c, a,
// b takes a as pivot and becomes a, b, c after two swaps; the loop then goes on with rows 1 and 2
// only.
void SortListView::QuickSort(int first, int last) {
  while (first < last) {
    const int middle = first + (last - first) / 2;
    // Keep the pivot at `last`: swaps move rows, not a copy of the pivot text.
    Swap(middle, last);
    int store = first;
    for (int i = first; i < last; ++i) {
      // Rows before store sort before the pivot, so the final swap puts the pivot exactly where it
      // belongs.
      if (Compare(i, last) < 0) Swap(i, store++);
    }
    Swap(store, last);
    // Recurse into the smaller side, loop over the larger: the depth stays logarithmic.
    if (store - first < last - store) {
      QuickSort(first, store - 1);
      first = store + 1;
    } else {
      QuickSort(store + 1, last);
      last = store - 1;
    }
  }
}

void SortListView::DrawHeaderItem(const DRAWITEMSTRUCT& draw) const {
  HDC dc = draw.hDC;
  RECT box = draw.rcItem;
  ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_BTNFACE));
  ::DrawEdge(dc, &box, EDGE_ETCHED, BF_RIGHT | BF_BOTTOM);

  wchar_t text[260] = {};
  HDITEMW item = {};
  item.mask = HDI_TEXT | HDI_FORMAT;
  item.pszText = text;
  item.cchTextMax = 260;
  ::SendMessageW(draw.hwndItem, HDM_GETITEMW, draw.itemID, reinterpret_cast<LPARAM>(&item));
  UINT align = DT_LEFT;
  if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) align = DT_CENTER;
  if ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) align = DT_RIGHT;

  const bool sorted = static_cast<int>(draw.itemID) == sort_column_;
  const int arrow = 8;
  RECT label = box;
  label.left += 6;
  // A sorted column gives up 18 pixels on the right, so the text ends 4 pixels before the
  // triangle.
  label.right -= sorted ? arrow + 10 : 4;
  if (draw.itemState & ODS_SELECTED) ::OffsetRect(&label, 1, 1);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  ::DrawTextW(dc, text, -1, &label, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  // A column under 20 pixels wide gets no triangle.
  if (!sorted || box.right - box.left < arrow + 12) return;

  // The triangle: its lit edge in the highlight colour, its shaded edges in the shadow colour.
  const int x = box.right - arrow - 6;
  // Centres the triangle vertically. In a box from 0 to 20 with its right edge at 100, x is 86,
  // top is 7 and bottom is 12.
  const int top = (box.top + box.bottom - arrow / 2 - 1) / 2;
  const int bottom = top + arrow / 2 + 1;
  POINT tip, left, right;
  if (ascending_) {
    tip = {x + arrow / 2, top};
    left = {x, bottom};
    right = {x + arrow, bottom};
  } else {
    tip = {x + arrow / 2, bottom};
    left = {x, top};
    right = {x + arrow, top};
  }
  HPEN light = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
  HPEN shade = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
  // The old pen is kept to be selected back at the end, since a pen must not be deleted while the
  // device context still holds it.
  HGDIOBJ old = ::SelectObject(dc, shade);
  ::MoveToEx(dc, left.x, left.y, nullptr);
  ::LineTo(dc, tip.x, tip.y);
  if (ascending_) {
    ::SelectObject(dc, light);
    ::LineTo(dc, right.x, right.y);
    ::LineTo(dc, left.x, left.y);
  } else {
    ::LineTo(dc, right.x, right.y);
    ::SelectObject(dc, light);
    ::LineTo(dc, left.x, left.y);
  }
  ::SelectObject(dc, old);
  ::DeleteObject(light);
  ::DeleteObject(shade);
}

LRESULT SortListView::HandleMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    // The header sends its notifications to its parent, which is this list view, so the clicks
    // arrive here. The message still goes on to the previous procedure afterwards.
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHEADERW*>(l);
      if (header && (header->hdr.code == HDN_ITEMCLICKW || header->hdr.code == HDN_ITEMCLICKA))
        ColumnClicked(header->iItem);
      break;
    }
    case WM_DRAWITEM: {
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      if (draw && draw->CtlType == ODT_HEADER) {
        DrawHeaderItem(*draw);
        return TRUE;
      }
      break;
    }
    case WM_KEYDOWN:
      if (w == 'A' && (::GetKeyState(VK_CONTROL) & 0x8000) != 0) {
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        // Item -1 applies the state to all rows at once.
        Send(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
        return 0;
      }
      break;
    default:
      break;
  }
  return ::CallWindowProcW(previous_, hwnd_, message, w, l);
}

LRESULT CALLBACK SortListView::Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* self = static_cast<SortListView*>(::GetPropW(hwnd, kSelfProperty));
  if (!self) return ::DefWindowProcW(hwnd, message, w, l);
  // Saved first because Detach clears previous_, and WM_NCDESTROY must still reach the list view's
  // own procedure.
  WNDPROC previous = self->previous_;
  if (message == WM_NCDESTROY) {
    self->Detach();
    return ::CallWindowProcW(previous, hwnd, message, w, l);
  }
  return self->HandleMessage(message, w, l);
}

}  // namespace kov::trust
