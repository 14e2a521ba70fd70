/*
 * Binds a C++ object to a Win32 dialog window and routes the window's messages to its virtual
 * handlers. DoModal and Create pass `this` as the creation parameter; DialogProc stores it in
 * DWLP_USER at WM_INITDIALOG and reads it back for later messages. Dispatch offers each message to
 * OnFrameworkMessage, then OnMessage, and only then to the specific handlers. The link lasts until
 * WM_NCDESTROY, which clears both the stored pointer and hwnd_.
 */
#include "kov/ui/dialog.h"

#include "kov/ui/module_resources.h"

namespace kov::ui {
namespace {

// Messages whose result is the dialog procedure's return value itself.
bool ReturnsResultDirectly(UINT message) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
      return true;
    default:
      return false;
  }
}

}  // namespace

Dialog::~Dialog() {
  // A modeless dialog that outlives its object must not call into it.
  if (hwnd_ && ::IsWindow(hwnd_)) {
    ::SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
    // DWLP_USER is already zero here, so OnDestroy is not called for this destruction. A derived
    // class that needs it must destroy the window in its own destructor.
    if (!modal_) ::DestroyWindow(hwnd_);
  }
}

INT_PTR Dialog::DoModal(UINT template_id, HWND parent, HINSTANCE module) {
  // One object serves one window at a time; -1 is also what DialogBoxParamW returns when it fails.
  if (hwnd_) return -1;
  module_ = module ? module : ResourceModule();
  modal_ = true;
  INT_PTR result = ::DialogBoxParamW(module_, MAKEINTRESOURCEW(template_id), parent, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
  hwnd_ = nullptr;
  return result;
}

bool Dialog::Create(UINT template_id, HWND parent, HINSTANCE module) {
  if (hwnd_) return false;
  module_ = module ? module : ResourceModule();
  modal_ = false;
  HWND hwnd = ::CreateDialogParamW(module_, MAKEINTRESOURCEW(template_id), parent, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
  return hwnd != nullptr;
}

void Dialog::End(INT_PTR result) {
  if (!hwnd_) return;
  // A modal loop ends only through EndDialog. A modeless dialog has no caller waiting, so `result`
  // is dropped.
  if (modal_) {
    ::EndDialog(hwnd_, result);
  } else {
    ::DestroyWindow(hwnd_);
  }
}

void Dialog::ClickItem(int id) const { ::SendMessageW(Item(id), BM_CLICK, 0, 0); }

bool Dialog::OnCommand(int code, int id, HWND control) {
  if (code == BN_CLICKED && OnButtonClicked(id, control)) return true;
  // An accelerator arrives with code 1 and no control handle, so the null test lets it act like
  // the button.
  if (id == IDOK && (code == BN_CLICKED || control == nullptr)) {
    OnOk();
    return true;
  }
  if (id == IDCANCEL && (code == BN_CLICKED || control == nullptr)) {
    OnCancel();
    return true;
  }
  return false;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  Dialog* dialog = nullptr;
  if (message == WM_INITDIALOG) {
    dialog = reinterpret_cast<Dialog*>(l);
    ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
    dialog->hwnd_ = hwnd;
  } else {
    dialog = reinterpret_cast<Dialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object yet and get default
  // handling.
  if (!dialog) return FALSE;
  INT_PTR handled = dialog->Dispatch(message, w, l);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    dialog->hwnd_ = nullptr;
  }
  return handled;
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM w, LPARAM l) {
  LRESULT result = 0;
  if (OnFrameworkMessage(message, w, l, &result) || OnMessage(message, w, l, &result)) {
    if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
    return TRUE;
  }
  switch (message) {
    case WM_INITDIALOG:
      // TRUE lets the system set the default keyboard focus.
      return OnInit() ? TRUE : FALSE;
    case WM_COMMAND:
      return OnCommand(HIWORD(w), LOWORD(w), reinterpret_cast<HWND>(l)) ? TRUE : FALSE;
    case WM_NOTIFY: {
      NMHDR* header = reinterpret_cast<NMHDR*>(l);
      if (header && OnNotify(static_cast<int>(header->idFrom), header, &result)) {
        ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY:
      OnDestroy();
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace kov::ui
