// A dialog from a dialog resource, modal or modeless. One static dialog
// procedure finds the object (kept in the window's user data from
// WM_INITDIALOG on) and forwards each message to a virtual handler; a derived
// dialog overrides the handlers it needs.
#pragma once

#include <windows.h>

#include "kov/ui/window.h"

namespace kov::ui {

class Dialog : public Window {
 public:
  Dialog() = default;
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog `template_id` of `module` (null: ResourceModule())
  // modally; the result given to End, or -1 when it could not be created or
  // this object already has a window.
  INT_PTR DoModal(UINT template_id, HWND parent, HINSTANCE module = nullptr);
  // Creates the dialog modelessly; false when it could not be created or
  // this object already has a window (one window per object).
  bool Create(UINT template_id, HWND parent, HINSTANCE module = nullptr);
  // Ends a modal run with `result`, or destroys a modeless dialog.
  void End(INT_PTR result);
  bool IsModal() const { return modal_; }
  // The module the dialog's template came from (its strings and icons too).
  HINSTANCE Module() const { return module_; }

  // Sends BM_CLICK to a control: how tests press a button.
  void ClickItem(int id) const;

 protected:
  // WM_INITDIALOG. Return true to let the system set the focus.
  virtual bool OnInit() { return true; }
  // WM_COMMAND. The default runs OnButtonClicked for BN_CLICKED, then OnOk
  // for IDOK and OnCancel for IDCANCEL. Return true when handled.
  virtual bool OnCommand(int code, int id, HWND control);
  virtual bool OnButtonClicked(int /*id*/, HWND /*control*/) { return false; }
  virtual void OnOk() { End(IDOK); }
  virtual void OnCancel() { End(IDCANCEL); }
  // WM_NOTIFY; set *result when handled.
  virtual bool OnNotify(int /*id*/, NMHDR* /*header*/, LRESULT* /*result*/) { return false; }
  // WM_DESTROY, while the window and its children still exist.
  virtual void OnDestroy() {}
  // The framework's own messages, before any handler below (a plug-in
  // dialog's hub notices); a derived framework class seals it.
  virtual bool OnFrameworkMessage(UINT /*message*/, WPARAM /*w*/, LPARAM /*l*/, LRESULT* /*result*/) {
    return false;
  }
  // Every other message (and the ones above, first). Return true when
  // handled, with the message's result in *result.
  virtual bool OnMessage(UINT /*message*/, WPARAM /*w*/, LPARAM /*l*/, LRESULT* /*result*/) { return false; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  INT_PTR Dispatch(UINT message, WPARAM w, LPARAM l);

  HINSTANCE module_ = nullptr;
  bool modal_ = false;
};

}  // namespace kov::ui
