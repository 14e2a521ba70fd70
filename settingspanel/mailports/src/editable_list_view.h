// A report-style list view whose cells are edited in place: an edit control
// for text columns, a drop-down list for columns with fixed choices. The view
// subclasses an existing list view control (a dialog item).
//
// Driving it: message kStartEditMessage (row, column) starts editing a cell,
// kEndEditMessage (1 accept, 0 cancel) ends it. While a cell is edited, Tab
// and Shift+Tab move the editor to the next or previous editable cell, Enter
// accepts and Escape cancels. A click on a column header sorts the rows by
// that column's text (ascending first, reversed on each further click of the
// same column); Ctrl+A selects every row.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "kov/ui/controls.h"

namespace kov::panel {

constexpr UINT kEndEditMessage = 3025;    // wParam: 1 accept, 0 cancel
constexpr UINT kStartEditMessage = 3026;  // wParam: row, lParam: column
constexpr int kCellEditorId = 3027;       // the edit control's id (a child of the list)
constexpr int kCellChooserId = 3028;      // the drop-down list's id (a child of the list)

struct Cell {
  int row;
  int column;
  bool operator==(const Cell& other) const { return row == other.row && column == other.column; }
};

// The cell Tab (or Shift+Tab when `backward`) moves to from `from`: the next
// editable column of the row, past the last one the first editable column of
// the next row, past the last row the first row (backwards alike). `from`
// itself when there is no row or no editable column.
Cell NextEditableCell(Cell from, int rows, const std::vector<int>& editable_columns, bool backward);

class EditableListView : public ui::ListView {
 public:
  enum class CellKind { kFixed, kText, kChoice };
  // Runs when an edit is accepted, with the edited cell and the new text,
  // before the text goes into the cell; returns false when the value was
  // refused: the cell keeps its old text (the handler then re-edits the cell
  // or deletes the row itself).
  using EditCheck = std::function<bool(int row, int column, const std::wstring& text)>;

  EditableListView() = default;
  ~EditableListView();
  EditableListView(const EditableListView&) = delete;
  EditableListView& operator=(const EditableListView&) = delete;

  // Takes over the list view `list`. Columns are fixed until set otherwise.
  void Subclass(HWND list);
  void SetTextColumn(int column);
  // A column edited by choosing one of `choices`, with a drop-down list of
  // style `style` created over the list now.
  void SetChoiceColumn(int column, const std::vector<std::wstring>& choices, DWORD style);
  void SetEditCheck(EditCheck check) { check_ = std::move(check); }

  bool BeginEdit(int row, int column);
  // Edits a text cell starting from `text` instead of the cell's own text
  // (a refused value handed back to the user).
  bool BeginEditWith(int row, int column, const std::wstring& text);
  // Ends the current edit; with `accept` the check runs and a value it takes
  // goes into the cell. The check's answer (true without an edit or check).
  bool EndEdit(bool accept);
  bool IsEditing() const { return editing_; }
  Cell EditedCell() const { return edited_; }
  // Tab: ends the edit (accepted) and, when the check took the value, edits
  // the next cell.
  void MoveEdit(bool backward);

  void SortByColumn(int column);
  void SelectAll() const;
  int SelectedCount() const { return static_cast<int>(Send(LVM_GETSELECTEDCOUNT)); }
  void SetItemData(int row, LPARAM data) const;
  void DeleteRow(int row) const { Send(LVM_DELETEITEM, static_cast<WPARAM>(row)); }
  void EnsureVisible(int row) const { Send(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE); }

 private:
  static LRESULT CALLBACK ListProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK EditorProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT OnListMessage(UINT message, WPARAM w, LPARAM l);
  CellKind KindOf(int column) const;
  std::vector<int> EditableColumns() const;
  HWND EditorOf(CellKind kind) const { return kind == CellKind::kChoice ? chooser_ : editor_; }
  void PlaceOver(HWND editor, int row, int column) const;
  void HookEditor(HWND editor);

  std::vector<CellKind> kinds_;
  std::vector<std::wstring> choices_;
  WNDPROC list_proc_ = nullptr;
  HWND editor_ = nullptr;
  HWND chooser_ = nullptr;
  bool editing_ = false;
  Cell edited_ = {-1, -1};
  unsigned generation_ = 0;  // tells a stale focus-loss end from the current edit's
  int sort_column_ = -1;
  bool sort_descending_ = false;
  EditCheck check_;
};

}  // namespace kov::panel
