// What a host sees of a plug-in dialog: its main interface (handed out by the
// plug-in library's GetDLLObject, stepped back one pointer) and its window
// interface. Every operation is stdcall; the order is fixed.
#pragma once

#include <windows.h>

namespace kov::ui {

class PanelWindow;

class IPluginDialog {
 public:
  // 0, or E_FAIL for a null text or one of 25 characters or more (the old
  // name stays).
  virtual HRESULT __stdcall SetHostName(const char* name) = 0;
  virtual HRESULT __stdcall GetModuleName(char* buffer, int size) = 0;
  virtual HRESULT __stdcall GetWindowInterface(int reserved, PanelWindow** out) = 0;
  // Destroys the dialog object.
  virtual HRESULT __stdcall Release(int reserved) = 0;
  virtual HRESULT __stdcall Reserved() = 0;
  virtual HRESULT __stdcall OnMessage(int code, const char* text, int length) = 0;
  virtual HRESULT __stdcall OnSkinChange() = 0;
  virtual HRESULT __stdcall OnSettingChange() = 0;
  virtual HRESULT __stdcall OnLanguageChange() = 0;
  virtual HRESULT __stdcall OnVersionChange() = 0;
  virtual HRESULT __stdcall OnShortCut() = 0;
};

class PanelWindow {
 public:
  // Creates the dialog modelessly as a child of `owner`: its window, or null.
  virtual HWND __stdcall Create(HWND owner) = 0;
  virtual INT_PTR __stdcall DoModal() = 0;
  virtual void __stdcall Show(int command) = 0;
  virtual void __stdcall Move(int x, int y, int width, int height) = 0;
  virtual void __stdcall PostRefresh() = 0;
  virtual void __stdcall Redraw() = 0;
  virtual void __stdcall EnableHub(int enable) = 0;
  virtual void __stdcall EnableSkin(int enable) = 0;
  virtual INT_PTR __stdcall RunModal(HWND owner) = 0;
};

}  // namespace kov::ui
