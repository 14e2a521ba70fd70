// The GUI manager: one skin at a time, applied to any number of dialogs by
// sub-classing them: the dialog and its controls get the skin's colours
// (through the WM_CTLCOLOR* answers) and its font; detaching gives the
// controls their old font back.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "kov/gui_manager.h"
#include "skin_description.h"

namespace vnguilib {

class GuiManager final : public kov::IGuiManager {
 public:
  ~GuiManager();
  void __stdcall Release() override { delete this; }
  int __stdcall PrepareWindow(HWND window, int children, int reserved) override;
  int __stdcall NeedsSkin() override { return loaded_ ? 0 : 1; }
  int __stdcall LoadSkinFile(const char* path) override;
  int __stdcall LoadSkinResource(HMODULE module, int id) override;
  void __stdcall UnloadSkin() override;
  int __stdcall SkinWindow(HWND window, const char* name) override;
  void __stdcall DetachWindow(HWND window) override;
  void __stdcall DetachChildren(HWND window) override;
  int __stdcall GetSkinName(char* out, int size) override;

 private:
  struct Skinned {
    SkinSection section;
    HBRUSH background = nullptr;
    HBRUSH edit_background = nullptr;
    HFONT font = nullptr;
    std::map<HWND, HFONT> old_fonts;
  };
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                       DWORD_PTR self);
  bool Load(const void* bytes, size_t size);
  void Free(Skinned* skinned);

  bool loaded_ = false;
  SkinDescription skin_;
  std::map<HWND, Skinned> windows_;
};

}  // namespace vnguilib
