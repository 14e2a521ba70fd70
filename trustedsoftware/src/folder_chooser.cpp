/*
 * Lets the user pick a folder in the shell's browser and returns its path; cancelling gives false
 * and leaves *folder untouched, while a choice without a file-system path gives true and an empty
 * string.
 */
#include "folder_chooser.h"

#include <shlobj.h>

namespace kov::trust {

bool BrowseForFolder(HWND owner, const std::wstring& title, std::wstring* folder) {
  wchar_t display[MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pszDisplayName = display;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
  LPITEMIDLIST chosen = ::SHBrowseForFolderW(&info);
  if (!chosen) return false;
  wchar_t path[MAX_PATH] = {};
  folder->assign(::SHGetPathFromIDListW(chosen, path) ? path : L"");
  ::CoTaskMemFree(chosen);
  return true;
}

}  // namespace kov::trust
