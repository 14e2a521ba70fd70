/*
 * Shows message boxes under one application title, which is the title set by SetApplicationTitle
 * or else the program's file name. The lock lets threads set and read the title at the same time;
 * readers get a copy.
 */
#include "kov/ui/message_box.h"

#include <mutex>

namespace kov::ui {
namespace {

std::mutex g_title_lock;
std::wstring g_title;  // empty: not set

std::wstring HostProgramTitle() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring name(path, length);
  size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  // "C:\App\Main.exe" ends as "Main". A dot in first place is kept, so ".tool" does not become
  // empty.
  size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

std::wstring ApplicationTitle() {
  std::lock_guard<std::mutex> lock(g_title_lock);
  return g_title.empty() ? HostProgramTitle() : g_title;
}

void SetApplicationTitle(const std::wstring& title) {
  std::lock_guard<std::mutex> lock(g_title_lock);
  g_title = title;
}

int ShowMessageBox(HWND owner, const std::wstring& text, UINT type) {
  // A child window cannot own a pop-up: the box belongs to the control's dialog.
  HWND top = owner ? ::GetAncestor(owner, GA_ROOT) : nullptr;
  return ::MessageBoxW(top, text.c_str(), ApplicationTitle().c_str(), type);
}

}  // namespace kov::ui
