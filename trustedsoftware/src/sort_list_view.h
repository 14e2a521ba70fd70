// The software list of the trusted-software dialog: a report list view that
// sorts its rows by a column's text when the column's header is clicked
// (ascending first, then toggling on each further click of the same column),
// draws its header itself with a small triangle in the sorted column, and
// selects every row on Ctrl+A.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "kov/ui/controls.h"

namespace kov::trust {

class SortListView : public ui::ListView {
 public:
  SortListView() = default;
  ~SortListView();
  SortListView(const SortListView&) = delete;
  SortListView& operator=(const SortListView&) = delete;

  // Takes over the list view `list` (its window procedure) until Detach or destruction.
  void Subclass(HWND list);
  void Detach();
  // Marks every header item owner-drawn (again after columns were added or renamed).
  void OwnerDrawHeader() const;

  // What a click on the header of `column` does.
  void ColumnClicked(int column);
  // Sorts the rows by the text of `column` (ordinal comparison).
  void Sort(int column, bool ascending);
  int SortColumn() const { return sort_column_; }
  bool Ascending() const { return ascending_; }
  // Called after every sort, so the owner can follow its rows.
  void SetOnSorted(std::function<void()> on_sorted) { on_sorted_ = std::move(on_sorted); }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT HandleMessage(UINT message, WPARAM w, LPARAM l);
  void DrawHeaderItem(const DRAWITEMSTRUCT& item) const;
  int Compare(int a, int b) const;
  void Swap(int a, int b) const;
  void QuickSort(int first, int last);
  int ColumnCount() const;

  WNDPROC previous_ = nullptr;
  int sort_column_ = -1;
  bool ascending_ = true;
  int compare_column_ = 0;
  std::function<void()> on_sorted_;
};

}  // namespace kov::trust
