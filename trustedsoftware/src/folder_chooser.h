// How the dialog asks the user for a folder: the shell's folder browser
// (root: the desktop, file-system folders only, with an edit box). Tests put
// their own choice in its place.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace kov::trust {

// Shows the choice under `owner` with `title`. False when the user cancelled;
// otherwise *folder is the chosen folder (empty when none could be named).
using FolderChooser = std::function<bool(HWND owner, const std::wstring& title, std::wstring* folder)>;

bool BrowseForFolder(HWND owner, const std::wstring& title, std::wstring* folder);

}  // namespace kov::trust
