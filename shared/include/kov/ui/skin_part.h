// A dialog's link to the GUI manager of "Vnguilib.dll": loads it, finds and
// loads the skin and skins or unskins the dialog.
#pragma once

#include <windows.h>

#include <string>

#include "kov/gui_manager.h"
#include "kov/win_handles.h"

namespace kov::ui {

class SkinPart {
 public:
  SkinPart() = default;
  ~SkinPart() { Unload(); }
  SkinPart(const SkinPart&) = delete;
  SkinPart& operator=(const SkinPart&) = delete;

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  // When enabled: loads "Vnguilib.dll" and asks GetVnGUIMgr for the manager;
  // without one the library is unloaded again (the dialog stays plain).
  void Load();
  void Unload();
  IGuiManager* Manager() const { return manager_; }
  bool SkinLoaded() const { return skin_loaded_; }

  // Visual styles off, the manager prepares the window, then SkinWindow.
  void ThemeWindow(HWND window, const std::string& name, HINSTANCE resources);
  // Loads the skin when needed (skin file, else built-in resource 666 of
  // `resources`), skins the window and tells it so.
  void SkinWindow(HWND window, const std::string& name, HINSTANCE resources);
  void Unskin(HWND window);
  // A skin change: the next SkinWindow loads the skin chosen now.
  void ForgetSkin() { skin_loaded_ = false; }
  void Refresh(HWND window);

 private:
  bool enabled_ = true;
  ScopedLibrary library_;
  IGuiManager* manager_ = nullptr;
  bool skin_loaded_ = false;
};

constexpr int kBuiltInSkinResource = 666;

}  // namespace kov::ui
