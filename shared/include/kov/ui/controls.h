// Thin wrappers of the common controls the dialogs use: each call is one
// message to the control. Attach one to a dialog item with
// `CheckBox box(dialog.Item(IDC_X));`.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "kov/ui/window.h"

namespace kov::ui {

// Turns typed calls into window messages for the standard Windows controls, packing text, item
// data and indexes into the message parameters or a structure on the stack. The wrappers add no
// data members of their own, which is why their setters are const: the state lives in the control.
// Results come back as the control gives them, so a failed add or an empty selection shows as a
// negative index (a null handle for trees), which callers must test before using it.
class Button : public Window {
 public:
  using Window::Window;
  void Click() const { Send(BM_CLICK); }
};

class CheckBox : public Button {
 public:
  using Button::Button;
  // The third state of a three-state box, BST_INDETERMINATE, counts as not checked.
  bool IsChecked() const { return Send(BM_GETCHECK) == BST_CHECKED; }
  void SetChecked(bool checked) const { Send(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED); }
};

// SetChecked changes this one button only; the other buttons of its group keep their state and
// must be cleared separately.
class RadioButton : public CheckBox {
 public:
  using CheckBox::CheckBox;
};

class Edit : public Window {
 public:
  using Window::Window;
  // Limits what the user can type or paste; text set by the program may be longer. 0 selects the
  // control's maximum.
  void SetLimit(int characters) const { Send(EM_LIMITTEXT, static_cast<WPARAM>(characters)); }
  // Select(0, -1) marks the whole text; a first of -1 removes the selection.
  void Select(int first, int last) const { Send(EM_SETSEL, static_cast<WPARAM>(first), last); }
  void SetReadOnly(bool read_only) const { Send(EM_SETREADONLY, read_only ? TRUE : FALSE); }
};

class ComboBox : public Window {
 public:
  using Window::Window;
  // A sorted combo box chooses the position itself, so pass the returned index to SetData rather
  // than assuming the last one.
  int Add(const std::wstring& text) const {
    return static_cast<int>(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  int Count() const { return static_cast<int>(Send(CB_GETCOUNT)); }
  int Selection() const { return static_cast<int>(Send(CB_GETCURSEL)); }
  // An index of -1 clears the selection. The parent gets no CBN_SELCHANGE for this, so dependent
  // controls must be updated by the caller.
  void Select(int index) const { Send(CB_SETCURSEL, static_cast<WPARAM>(index)); }
  LPARAM Data(int index) const { return Send(CB_GETITEMDATA, static_cast<WPARAM>(index)); }
  void SetData(int index, LPARAM data) const { Send(CB_SETITEMDATA, static_cast<WPARAM>(index), data); }
  void Clear() const { Send(CB_RESETCONTENT); }
};

class ListBox : public Window {
 public:
  using Window::Window;
  int Add(const std::wstring& text) const {
    return static_cast<int>(Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  // Unlike Add, this does not sort even in a sorted list box; an index of -1 appends.
  int Insert(int index, const std::wstring& text) const {
    return static_cast<int>(
        Send(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str())));
  }
  int Count() const { return static_cast<int>(Send(LB_GETCOUNT)); }
  int Selection() const { return static_cast<int>(Send(LB_GETCURSEL)); }
  void Select(int index) const { Send(LB_SETCURSEL, static_cast<WPARAM>(index)); }
  LPARAM Data(int index) const { return Send(LB_GETITEMDATA, static_cast<WPARAM>(index)); }
  void SetData(int index, LPARAM data) const { Send(LB_SETITEMDATA, static_cast<WPARAM>(index), data); }
  // A list box does not measure its strings, so the caller must give the widest text's width for
  // horizontal scrolling to work.
  void SetHorizontalExtent(int pixels) const { Send(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(pixels)); }
  void Clear() const { Send(LB_RESETCONTENT); }
};

class ListView : public Window {
 public:
  using Window::Window;
  int AddColumn(int index, const std::wstring& text, int width, int format = LVCFMT_LEFT) const {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = format;
    column.cx = width;
    column.pszText = const_cast<wchar_t*>(text.c_str());
    return static_cast<int>(
        Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
  }
  int AddItem(int index, const std::wstring& text, LPARAM data = 0, int image = -1) const {
    LVITEMW item = {};
    // The image field counts only when its mask bit is set; with the default of -1 it is ignored.
    item.mask = LVIF_TEXT | LVIF_PARAM | (image >= 0 ? LVIF_IMAGE : 0);
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    item.lParam = data;
    item.iImage = image;
    return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  }
  // The row travels in the message's WPARAM and only the column in the structure; column 0 is the
  // item's own text.
  void SetItemText(int index, int column, const std::wstring& text) const {
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    Send(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  // Returns at most 519 characters, as the buffer also holds the terminator; longer text is cut.
  // The zeroed buffer makes a missing item read as empty.
  std::wstring ItemText(int index, int column) const {
    wchar_t buffer[520] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 520;
    Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  // Gives 0 when the item does not exist, the same as an item stored with data 0.
  LPARAM Data(int index) const {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
  }
  int Count() const { return static_cast<int>(Send(LVM_GETITEMCOUNT)); }
  // Searching from -1 starts before the first row, so this is the topmost selected row, or -1 when
  // none is selected.
  int Selection() const {
    return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  // The style serves as both mask and value: a non-zero call turns its bits on and leaves others
  // alone, while 0 as mask means all styles and clears them.
  void SetExtendedStyle(DWORD style) const { Send(LVM_SETEXTENDEDLISTVIEWSTYLE, style, style); }
  bool IsChecked(int index) const {
    // Bits 12 to 15 hold the state image number, 1 for unchecked and 2 for checked. 0x2000 shifts
    // to 2, less 1 is 1: checked. A row without a check box has 0 and gives false.
    return ((Send(LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_STATEIMAGEMASK) >> 12) - 1) == 1;
  }
  void SetChecked(int index, bool checked) const {
    LVITEMW item = {};
    // Restricts the change to the check box image, so selection and focus of the row stay as they
    // are.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    Send(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  // Returns the previous list. The control destroys its current image lists with itself unless it
  // has the LVS_SHAREIMAGELISTS style.
  HIMAGELIST SetImageList(HIMAGELIST list, int kind = LVSIL_SMALL) const {
    return reinterpret_cast<HIMAGELIST>(
        Send(LVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list)));
  }
  void Clear() const { Send(LVM_DELETEALLITEMS); }
};

class TreeView : public Window {
 public:
  using Window::Window;
  // A null parent adds at the top level, after the existing siblings.
  HTREEITEM Add(HTREEITEM parent, const std::wstring& text, LPARAM data = 0, int image = -1) const {
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | (image >= 0 ? TVIF_IMAGE | TVIF_SELECTEDIMAGE : 0);
    insert.item.pszText = const_cast<wchar_t*>(text.c_str());
    insert.item.lParam = data;
    insert.item.iImage = image;
    // Without the same image here, a selected node would switch to image 0.
    insert.item.iSelectedImage = image;
    return reinterpret_cast<HTREEITEM>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  }
  HTREEITEM Selection() const { return reinterpret_cast<HTREEITEM>(Send(TVM_GETNEXTITEM, TVGN_CARET)); }
  // A null item removes the selection. Unlike the list and combo boxes, the tree notifies its
  // parent of a change made this way.
  bool Select(HTREEITEM item) const {
    return Send(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
  }
  void Expand(HTREEITEM item) const { Send(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item)); }
  LPARAM Data(HTREEITEM item) const {
    TVITEMW tv = {};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return tv.lParam;
  }
  int Count() const { return static_cast<int>(Send(TVM_GETCOUNT)); }
  // The tree does not destroy this list; its owner must do so after the control is finished with
  // it.
  HIMAGELIST SetImageList(HIMAGELIST list) const {
    return reinterpret_cast<HIMAGELIST>(Send(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list)));
  }
  void Clear() const { Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)); }
};

class Tab : public Window {
 public:
  using Window::Window;
  int Add(int index, const std::wstring& text) const {
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    return static_cast<int>(
        Send(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
  }
  int Count() const { return static_cast<int>(Send(TCM_GETITEMCOUNT)); }
  int Selection() const { return static_cast<int>(Send(TCM_GETCURSEL)); }
  // The parent gets no TCN_SELCHANGE for this, so the caller must show the matching page itself.
  void Select(int index) const { Send(TCM_SETCURSEL, static_cast<WPARAM>(index)); }
};

class Slider : public Window {
 public:
  using Window::Window;
  // Both ends are packed into 16 bits each, so they must lie between -32768 and 32767.
  void SetRange(int low, int high) const { Send(TBM_SETRANGE, TRUE, MAKELPARAM(low, high)); }
  int Position() const { return static_cast<int>(Send(TBM_GETPOS)); }
  void SetPosition(int position) const { Send(TBM_SETPOS, TRUE, position); }
};

class Header : public Window {
 public:
  using Window::Window;
  int Count() const { return static_cast<int>(Send(HDM_GETITEMCOUNT)); }
};

}  // namespace kov::ui
