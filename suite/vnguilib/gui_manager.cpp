/*
 * Applies one loaded skin to windows by subclassing them and keeps a record for each in windows_.
 * Loading a file or a resource ends in Load, which parses the bytes; SkinWindow then copies the
 * matching section, creates brushes and perhaps a font, and installs SubclassProc, which answers
 * the colour messages from that record. DetachWindow undoes this, whether called from outside, by
 * the destructor, by a repeated SkinWindow or when the window is destroyed. There is no lock, and
 * SkinWindow does nothing until a skin is loaded.
 */
#include "gui_manager.h"

#include <commctrl.h>

#include <cstring>
#include <vector>

namespace vnguilib {
namespace {

// SubclassProc and this number together identify the subclass, so installing and removing must use
// the same one.
constexpr UINT_PTR kSubclassId = 0x5B1;

bool ReadWhole(const char* path, std::vector<char>* bytes) {
  HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  // An empty file and one of 4 MiB (4,194,304 bytes) or more are refused before memory is
  // reserved.
  bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (4 << 20);
  if (ok) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = ::ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
         read == bytes->size();
  }
  ::CloseHandle(file);
  return ok;
}

struct ChildList {
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
  reinterpret_cast<ChildList*>(list)->windows.push_back(child);
  return TRUE;
}

std::vector<HWND> Children(HWND window) {
  ChildList list;
  ::EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&list));
  return list.windows;
}

// The window's own controls: not the controls of a nested dialog (skinned
// from its own section) nor the inner windows of a composite control (a
// drop-down combo's edit follows its combo).
std::vector<HWND> DirectChildren(HWND window) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

}  // namespace

// The subclass holds a raw pointer to this manager, so no window may stay attached. Each
// DetachWindow erases its entry, which ends the loop.
GuiManager::~GuiManager() {
  while (!windows_.empty()) DetachWindow(windows_.begin()->first);
}

int GuiManager::PrepareWindow(HWND window, int /*children*/, int /*reserved*/) {
  return window && ::IsWindow(window) ? 1 : 0;
}

bool GuiManager::Load(const void* bytes, size_t size) {
  // Parsed into a local first: a bad skin leaves the one already loaded in force.
  SkinDescription skin;
  if (!ParseSkin(bytes, size, &skin)) return false;
  skin_ = std::move(skin);
  loaded_ = true;
  return true;
}

int GuiManager::LoadSkinFile(const char* path) {
  std::vector<char> bytes;
  if (!path || !ReadWhole(path, &bytes)) return 0;
  return Load(bytes.data(), bytes.size()) ? 1 : 0;
}

int GuiManager::LoadSkinResource(HMODULE module, int id) {
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!found) return 0;
  HGLOBAL data = ::LoadResource(module, found);
  const void* bytes = data ? ::LockResource(data) : nullptr;
  return bytes && Load(bytes, ::SizeofResource(module, found)) ? 1 : 0;
}

void GuiManager::UnloadSkin() {
  // Windows already skinned keep their own copy of the section and their brushes until detached.
  loaded_ = false;
  skin_ = SkinDescription();
}

int GuiManager::SkinWindow(HWND window, const char* name) {
  if (!loaded_ || !window || !::IsWindow(window)) return 0;
  auto existing = windows_.find(window);
  // Detached first so that the fonts saved below are the dialog's own, not the previous skin font,
  // which DetachWindow deletes.
  if (existing != windows_.end()) DetachWindow(window);
  Skinned& skinned = windows_[window];
  skinned.section = skin_.For(name ? name : "");
  skinned.background = ::CreateSolidBrush(skinned.section.background);
  skinned.edit_background = ::CreateSolidBrush(skinned.section.edit_background);
  if (!skinned.section.font.empty()) {
    HDC screen = ::GetDC(nullptr);
    // A negative height asks for the character height without internal leading: 9 points at 96
    // dots per inch give -(9 * 96 / 72) = -12.
    int height = -MulDiv(skinned.section.size, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    skinned.font =
        ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, skinned.section.font.c_str());
  }
  if (skinned.font) {
    for (HWND child : DirectChildren(window)) {
      skinned.old_fonts[child] = reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0));
      ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(skinned.font), FALSE);
    }
  }
  ::SetWindowSubclass(window, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  return 1;
}

void GuiManager::Free(Skinned* skinned) {
  if (skinned->background) ::DeleteObject(skinned->background);
  if (skinned->edit_background) ::DeleteObject(skinned->edit_background);
  if (skinned->font) ::DeleteObject(skinned->font);
}

void GuiManager::DetachWindow(HWND window) {
  auto found = windows_.find(window);
  if (found == windows_.end()) return;
  // A window already gone needs no restoring, but its brushes, font and entry are still released
  // below.
  if (::IsWindow(window)) {
    ::RemoveWindowSubclass(window, SubclassProc, kSubclassId);
    for (const auto& [child, font] : found->second.old_fonts) {
      if (::IsWindow(child)) ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  // Comes after the controls have their old fonts back, since they must not go on using a deleted
  // font.
  Free(&found->second);
  windows_.erase(found);
}

void GuiManager::DetachChildren(HWND window) {
  for (HWND child : Children(window)) DetachWindow(child);
}

int GuiManager::GetSkinName(char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = '\0';
  // The terminator has to fit too: a name of 10 characters needs size 11, or the caller gets 0 and
  // an empty string.
  if (!loaded_ || skin_.name.size() >= static_cast<size_t>(size)) return 0;
  std::memcpy(out, skin_.name.c_str(), skin_.name.size() + 1);
  return static_cast<int>(skin_.name.size());
}

LRESULT CALLBACK GuiManager::SubclassProc(HWND hwnd, UINT message, WPARAM w, LPARAM l, UINT_PTR /*id*/,
                                          DWORD_PTR self) {
  auto* manager = reinterpret_cast<GuiManager*>(self);
  auto found = manager->windows_.find(hwnd);
  if (found != manager->windows_.end()) {
    Skinned& skinned = found->second;
    HDC dc = reinterpret_cast<HDC>(w);
    switch (message) {
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
        ::SetTextColor(dc, skinned.section.text);
        ::SetBkColor(dc, skinned.section.background);
        // The record still owns this brush. The system paints with it after the return, so it has
        // to live until DetachWindow.
        return reinterpret_cast<LRESULT>(skinned.background);
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
        ::SetTextColor(dc, skinned.section.text);
        ::SetBkColor(dc, skinned.section.edit_background);
        return reinterpret_cast<LRESULT>(skinned.edit_background);
      case kov::kMsgSkinRefresh:
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return 0;
      case kov::kMsgSkinApplied:
      case kov::kMsgTextsChanging:
        return 1;
      case WM_NCDESTROY:
        // This erases the record and removes the subclass before the window goes. From here on
        // skinned and found are dangling, so the next line uses just the message's own arguments.
        manager->DetachWindow(hwnd);
        return ::DefSubclassProc(hwnd, message, w, l);
      default:
        break;
    }
  }
  return ::DefSubclassProc(hwnd, message, w, l);
}

}  // namespace vnguilib
