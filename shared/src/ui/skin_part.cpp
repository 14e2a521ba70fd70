/*
 * Applies skins to windows through a manager object from the GUI library. Load gets the manager;
 * ThemeWindow prepares a new window and passes it to SkinWindow, which loads the skin when needed
 * and applies it. Unskin needs the manager, so it must run before Unload.
 */
#include "kov/library_export.h"
#include "kov/library_load.h"
#include "kov/ui/skin_part.h"

#include "kov/ui/skin_lookup.h"
#include "kov/ui/window.h"

namespace kov::ui {

void SkinPart::Load() {
  if (!enabled_ || manager_) return;
  library_.Reset(LoadHostLibrary("Vnguilib.dll"));
  if (!library_) return;
  auto get_manager = GetExport<GetVnGUIMgrFn>(library_.Get(), "GetVnGUIMgr");
  if (get_manager) manager_ = get_manager();
  if (!manager_) library_.Reset();
}

void SkinPart::Unload() {
  // The manager's code is in the library, so it is released before the library goes.
  if (manager_) manager_->Release();
  manager_ = nullptr;
  skin_loaded_ = false;
  library_.Reset();
}

void SkinPart::ThemeWindow(HWND window, const std::string& name, HINSTANCE resources) {
  if (!manager_ || !window) return;
  ScopedLibrary uxtheme(LoadSystemLibrary("uxtheme.dll"));
  if (uxtheme) {
    using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    auto set_theme = GetExport<SetWindowThemeFn>(uxtheme.Get(), "SetWindowTheme");
    // A blank theme name matches no theme, which turns visual styles off for this window.
    if (set_theme) set_theme(window, L" ", L" ");
  }
  manager_->PrepareWindow(window, 1, 1);
  SkinWindow(window, name, resources);
}

void SkinPart::SkinWindow(HWND window, const std::string& name, HINSTANCE resources) {
  if (!manager_ || !window) return;
  // The loaded skin is reused for later windows until the manager asks for one or the flag is
  // cleared.
  if (!skin_loaded_ || manager_->NeedsSkin()) {
    char path[MAX_PATH] = {};
    FindSkinFile(path, sizeof(path), "");
    // An empty path covers both "no file found" and skin number 0; either way the built-in
    // resource is used.
    if (path[0] == '\0' || !manager_->LoadSkinFile(path)) {
      manager_->LoadSkinResource(resources, kBuiltInSkinResource);
    }
    skin_loaded_ = true;
  }
  manager_->SkinWindow(window, name.c_str());
  Refresh(window);
  Refresh(window);
  Window frame(window);
  frame.Send(kMsgSkinApplied, reinterpret_cast<WPARAM>(window), 1);
  frame.Send(kMsgTextsChanging, 0, 0);
  frame.FrameChanged();
  frame.Redraw(RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_INVALIDATE | RDW_ERASE);
}

void SkinPart::Unskin(HWND window) {
  if (!manager_) return;
  if (skin_loaded_) {
    manager_->UnloadSkin();
    manager_->DetachWindow(window);
  }
  // Children are detached even when no skin was loaded.
  manager_->DetachChildren(window);
  skin_loaded_ = false;
}

void SkinPart::Refresh(HWND window) {
  if (!window) return;
  Window(window).Redraw(RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

}  // namespace kov::ui
