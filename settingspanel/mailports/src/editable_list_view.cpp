/*
 * Makes list cells editable by subclassing the list and laying an edit box or a combo box over the
 * current cell. The column's kind picks the editor; BeginEditWith fills and shows it, EditorProc
 * handles its keys and focus loss, and EndEdit hides it, runs the check and stores the text.
 * Window procedures find the object through a window property. A generation number, raised when an
 * edit starts or ends, ties a posted end request to its own edit. Subclass must come before
 * SetChoiceColumn, which needs the list window.
 */
#include "editable_list_view.h"

#include <algorithm>
#include <cwchar>

namespace kov::panel {

namespace {

const wchar_t kSelfProperty[] = L"KovEditableListView";

EditableListView* SelfOf(HWND hwnd) {
  return static_cast<EditableListView*>(::GetPropW(hwnd, kSelfProperty));
}

struct SortContext {
  HWND list;
  int column;
  bool descending;
};

std::wstring CellText(HWND list, int row, int column) { return ui::ListView(list).ItemText(row, column); }

// LVM_SORTITEMSEX passes row indexes instead of item data, so the texts can be read from the list.
// wcscmp goes by character code: "10" sorts before "9".
int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM context) {
  const auto* sort = reinterpret_cast<const SortContext*>(context);
  int order = std::wcscmp(CellText(sort->list, static_cast<int>(first), sort->column).c_str(),
                          CellText(sort->list, static_cast<int>(second), sort->column).c_str());
  return sort->descending ? -order : order;
}

}  // namespace

// With 3 rows and columns {1, 3}, forward from {0, 1} gives {0, 3} and from {2, 3} wraps to {0,
// 1}; backward from {0, 1} wraps to {2, 3}. Without rows or editable columns `from` comes back
// unchanged.
Cell NextEditableCell(Cell from, int rows, const std::vector<int>& editable_columns, bool backward) {
  if (rows <= 0 || editable_columns.empty()) return from;
  std::vector<int> columns = editable_columns;
  std::sort(columns.begin(), columns.end());
  if (backward) {
    auto previous = std::find_if(columns.rbegin(), columns.rend(), [&](int c) { return c < from.column; });
    if (previous != columns.rend()) return {from.row, *previous};
    return {from.row <= 0 ? rows - 1 : from.row - 1, columns.back()};
  }
  auto next = std::upper_bound(columns.begin(), columns.end(), from.column);
  if (next != columns.end()) return {from.row, *next};
  return {from.row + 1 >= rows ? 0 : from.row + 1, columns.front()};
}

EditableListView::~EditableListView() {
  // list_proc_ is null once ListProc has handled WM_NCDESTROY, so only a living window gets its
  // procedure back.
  if (hwnd_ && list_proc_ && ::IsWindow(hwnd_)) {
    ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(list_proc_));
    ::RemovePropW(hwnd_, kSelfProperty);
  }
}

void EditableListView::Subclass(HWND list) {
  Attach(list);
  ::SetPropW(list, kSelfProperty, this);
  // The property is set before this, because ListProc without it falls back to DefWindowProcW and
  // bypasses the list's own procedure.
  list_proc_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditableListView::ListProc)));
  editor_ = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 10, 10, list,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCellEditorId)), nullptr, nullptr);
  if (editor_) {
    ::SendMessageW(editor_, WM_SETFONT, Send(WM_GETFONT), FALSE);
    HookEditor(editor_);
  }
}

// Serves both the edit box and the combo box, so each window keeps its previous procedure in its
// own property.
void EditableListView::HookEditor(HWND editor) {
  ::SetPropW(editor, kSelfProperty, this);
  auto previous =
      ::SetWindowLongPtrW(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditableListView::EditorProc));
  ::SetPropW(editor, L"KovEditorProc", reinterpret_cast<HANDLE>(previous));
}

// Columns skipped while the table grows become fixed: column 2 on an empty table leaves 0 and 1
// not editable.
void EditableListView::SetTextColumn(int column) {
  if (column < 0) return;
  if (static_cast<int>(kinds_.size()) <= column)
    kinds_.resize(static_cast<std::size_t>(column) + 1, CellKind::kFixed);
  kinds_[static_cast<std::size_t>(column)] = CellKind::kText;
}

void EditableListView::SetChoiceColumn(int column, const std::vector<std::wstring>& choices, DWORD style) {
  if (column < 0 || !hwnd_) return;
  if (static_cast<int>(kinds_.size()) <= column)
    kinds_.resize(static_cast<std::size_t>(column) + 1, CellKind::kFixed);
  kinds_[static_cast<std::size_t>(column)] = CellKind::kChoice;
  // One choice list and one combo box serve every choice column, so a later call replaces the
  // choices for the earlier columns too.
  choices_ = choices;
  if (!chooser_) {
    chooser_ =
        ::CreateWindowExW(0, L"COMBOBOX", L"", style & ~WS_VISIBLE, 0, 0, 10, 120, hwnd_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCellChooserId)), nullptr, nullptr);
    if (!chooser_) return;
    ::SendMessageW(chooser_, WM_SETFONT, Send(WM_GETFONT), FALSE);
    HookEditor(chooser_);
  }
  // The combo is filled in the order of choices_, since BeginEditWith and EndEdit use its index as
  // an index into that vector. The style passed in must therefore not sort the entries.
  ui::ComboBox chooser(chooser_);
  chooser.Clear();
  for (const std::wstring& choice : choices_) chooser.Add(choice);
}

EditableListView::CellKind EditableListView::KindOf(int column) const {
  if (column < 0 || column >= static_cast<int>(kinds_.size())) return CellKind::kFixed;
  return kinds_[static_cast<std::size_t>(column)];
}

std::vector<int> EditableListView::EditableColumns() const {
  std::vector<int> columns;
  for (std::size_t c = 0; c < kinds_.size(); ++c)
    if (kinds_[c] != CellKind::kFixed) columns.push_back(static_cast<int>(c));
  return columns;
}

void EditableListView::PlaceOver(HWND editor, int row, int column) const {
  // LVM_GETSUBITEMRECT takes its request in the rectangle itself, the column in `top` and the
  // wanted part in `left`, and overwrites it with the bounds.
  RECT cell = {};
  cell.top = column;
  cell.left = LVIR_BOUNDS;
  Send(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  int height = cell.bottom - cell.top;
  if (editor == chooser_) height = 120;  // the drop-down part
  ::SetWindowPos(editor, HWND_TOP, cell.left, cell.top, cell.right - cell.left, height, SWP_SHOWWINDOW);
}

bool EditableListView::BeginEdit(int row, int column) {
  if (row < 0 || row >= Count()) return false;
  return BeginEditWith(row, column, ItemText(row, column));
}

bool EditableListView::BeginEditWith(int row, int column, const std::wstring& text) {
  // An edit still open is accepted first; if the check refuses its text, the new edit does not
  // start.
  if (editing_ && !EndEdit(true)) return false;
  CellKind kind = KindOf(column);
  HWND editor = EditorOf(kind);
  if (kind == CellKind::kFixed || !editor || row < 0 || row >= Count()) return false;
  EnsureVisible(row);
  if (kind == CellKind::kChoice) {
    auto found = std::find(choices_.begin(), choices_.end(), text);
    // A text that is not among the choices selects nothing, and EndEdit then keeps the cell's text
    // unless the user picks an entry.
    ui::ComboBox(editor).Select(found == choices_.end() ? -1 : static_cast<int>(found - choices_.begin()));
  } else {
    ::SetWindowTextW(editor, text.c_str());
    ui::Edit(editor).Select(0, -1);
  }
  editing_ = true;
  edited_ = {row, column};
  ++generation_;
  // 0 is skipped on wrap-around, because a kEndEditMessage with lParam 0 ends whichever edit is
  // current.
  if (generation_ == 0) generation_ = 1;
  PlaceOver(editor, row, column);
  ::SetFocus(editor);
  return true;
}

// Returns false only when the check refuses the text; the editor is closed even then and the cell
// keeps its old text. With no edit open it returns true.
bool EditableListView::EndEdit(bool accept) {
  if (!editing_) return true;
  // Cleared before the focus moves below, so that the WM_KILLFOCUS this causes is not taken by
  // EditorProc for the user leaving the cell.
  editing_ = false;
  ++generation_;  // a focus loss posted by the editor now ends nothing
  if (generation_ == 0) generation_ = 1;
  Cell cell = edited_;
  HWND editor = EditorOf(KindOf(cell.column));
  std::wstring text = ui::Window(editor).Text();
  if (KindOf(cell.column) == CellKind::kChoice) {
    int chosen = ui::ComboBox(editor).Selection();
    text = chosen >= 0 && chosen < static_cast<int>(choices_.size())
               ? choices_[static_cast<std::size_t>(chosen)]
               : ItemText(cell.row, cell.column);
  }
  // Focus returns to the list only if the editor still has it; a window the user has just clicked
  // keeps it.
  if (::GetFocus() == editor) ::SetFocus(hwnd_);
  ::ShowWindow(editor, SW_HIDE);
  edited_ = {-1, -1};
  // If rows were removed during the edit and this one no longer exists, the text is dropped.
  if (!accept || cell.row >= Count()) return true;
  if (check_ && !check_(cell.row, cell.column, text)) return false;
  SetItemText(cell.row, cell.column, text);
  return true;
}

void EditableListView::MoveEdit(bool backward) {
  if (!editing_) return;
  // Copied now, because EndEdit resets edited_ to {-1, -1}. A refused text stops the move.
  Cell from = edited_;
  if (!EndEdit(true)) return;
  Cell to = NextEditableCell(from, Count(), EditableColumns(), backward);
  BeginEdit(to.row, to.column);
}

void EditableListView::SortByColumn(int column) {
  if (column < 0) return;
  // The open edit ends first, since its row number could name another row after sorting.
  EndEdit(true);
  // The first click on a column sorts ascending, the next on the same column descending; another
  // column starts ascending again.
  sort_descending_ = column == sort_column_ ? !sort_descending_ : false;
  sort_column_ = column;
  SortContext context = {hwnd_, column, sort_descending_};
  Send(LVM_SORTITEMSEX, reinterpret_cast<WPARAM>(&context), reinterpret_cast<LPARAM>(&CompareRows));
}

void EditableListView::SelectAll() const {
  LVITEMW item = {};
  item.stateMask = LVIS_SELECTED;
  item.state = LVIS_SELECTED;
  // Item index -1 applies the state to every row.
  Send(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}

void EditableListView::SetItemData(int row, LPARAM data) const {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  item.lParam = data;
  Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

LRESULT EditableListView::OnListMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case kStartEditMessage:
      return BeginEdit(static_cast<int>(w), static_cast<int>(l)) ? 1 : 0;
    // An edit of generation 5 that loses focus posts 5. If Enter ends it before the message
    // arrives, the generation is already 6 and the message does nothing.
    case kEndEditMessage:
      // lParam 0 ends the current edit; otherwise it names the edit it ends.
      if (l != 0 && static_cast<unsigned>(l) != generation_) return 0;
      return EndEdit(w != 0) ? 1 : 0;
    case WM_CHAR:
      if (w == 1) {  // Ctrl+A
        SelectAll();
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(l);
      if (header && (header->code == HDN_ITEMCLICKW || header->code == HDN_ITEMCLICKA))
        SortByColumn(reinterpret_cast<const NMHEADERW*>(l)->iItem);
      break;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
      // Accepts the edit before the list scrolls, because the editor was placed for the cell's old
      // position.
      EndEdit(true);
      break;
    default:
      break;
  }
  return ::CallWindowProcW(list_proc_, hwnd_, message, w, l);
}

LRESULT CALLBACK EditableListView::ListProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  EditableListView* self = SelfOf(hwnd);
  if (!self) return ::DefWindowProcW(hwnd, message, w, l);
  // This is the window's last message, and its child editors are already destroyed. The object
  // forgets all of them here; `previous` stays in a local for the final call because list_proc_ is
  // cleared.
  if (message == WM_NCDESTROY) {
    WNDPROC previous = self->list_proc_;
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    ::RemovePropW(hwnd, kSelfProperty);
    self->list_proc_ = nullptr;
    self->hwnd_ = nullptr;
    self->editor_ = self->chooser_ = nullptr;
    self->editing_ = false;
    return ::CallWindowProcW(previous, hwnd, message, w, l);
  }
  return self->OnListMessage(message, w, l);
}

LRESULT CALLBACK EditableListView::EditorProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto previous = reinterpret_cast<WNDPROC>(::GetPropW(hwnd, L"KovEditorProc"));
  EditableListView* self = SelfOf(hwnd);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    ::RemovePropW(hwnd, kSelfProperty);
    ::RemovePropW(hwnd, L"KovEditorProc");
    return ::CallWindowProcW(previous, hwnd, message, w, l);
  }
  if (self && self->editing_) {
    switch (message) {
      case WM_GETDLGCODE:
        // Asks the dialog manager to leave Tab, Enter and Escape to the editor; otherwise they
        // would not arrive below as WM_KEYDOWN.
        return DLGC_WANTALLKEYS | ::CallWindowProcW(previous, hwnd, message, w, l);
      case WM_KEYDOWN:
        if (w == VK_TAB) {
          // A negative key state means Shift is down, so Shift+Tab moves backward.
          self->MoveEdit(::GetKeyState(VK_SHIFT) < 0);
          return 0;
        }
        if (w == VK_RETURN || w == VK_ESCAPE) {
          self->EndEdit(w == VK_RETURN);
          return 0;
        }
        break;
      case WM_CHAR:
        // TranslateMessage also produces characters for the keys handled above, and the control
        // must not receive them.
        if (w == L'\t' || w == L'\r' || w == 27) return 0;
        break;
      case WM_KILLFOCUS: {
        // Focus went elsewhere: accept, after the focus change is done.
        HWND list = self->hwnd_;
        HWND to = reinterpret_cast<HWND>(w);
        // Focus moving to either editor, or to a child of this one such as a combo's edit field,
        // does not count as leaving the cell.
        if (to != self->editor_ && to != self->chooser_ && (!to || ::GetParent(to) != hwnd))
          ::PostMessageW(list, kEndEditMessage, 1, static_cast<LPARAM>(self->generation_));
        break;
      }
      default:
        break;
    }
  }
  return ::CallWindowProcW(previous, hwnd, message, w, l);
}

}  // namespace kov::panel
