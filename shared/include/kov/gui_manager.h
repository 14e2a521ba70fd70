// The GUI manager of "Vnguilib.dll" (export GetVnGUIMgr, no arguments): loads
// a skin description (XML, root "OstrelSkin") and skins dialogs: background,
// text colours and font of the dialog and its controls. Operations keep this
// order. On i686 the export and the operations are stdcall: the GUI manager
// belongs to the suite's UI environment, whose interfaces are all stdcall.
#pragma once

#include <windows.h>

namespace kov {

class IGuiManager {
 public:
  virtual void __stdcall Release() = 0;
  // Gets a window ready for skinning (sub-classing of dialog and controls).
  virtual int __stdcall PrepareWindow(HWND window, int children, int reserved) = 0;
  // Non-zero while no skin is loaded.
  virtual int __stdcall NeedsSkin() = 0;
  // Loads a skin description file, or one from an RCDATA resource of a
  // module. 1 when loaded; a failed load keeps the previous skin.
  virtual int __stdcall LoadSkinFile(const char* path) = 0;
  virtual int __stdcall LoadSkinResource(HMODULE module, int id) = 0;
  virtual void __stdcall UnloadSkin() = 0;
  // Skins the window (and its children) with the skin's section `name`
  // (its "default" section when it has none of that name). 1 when skinned.
  virtual int __stdcall SkinWindow(HWND window, const char* name) = 0;
  virtual void __stdcall DetachWindow(HWND window) = 0;
  virtual void __stdcall DetachChildren(HWND window) = 0;
  // The loaded skin's name attribute: length, 0 without a skin.
  virtual int __stdcall GetSkinName(char* out, int size) = 0;
};

typedef IGuiManager*(__stdcall* GetVnGUIMgrFn)();

// Window messages between dialogs and the GUI manager.
constexpr UINT kMsgSkinApplied = 1317;    // wParam window, lParam 1: skinning finished
constexpr UINT kMsgTextsChanging = 1319;  // 0, 0: before re-translation and after skinning
constexpr UINT kMsgSkinRefresh = 23044;   // posted by PostRefresh: repaint with the skin

}  // namespace kov
