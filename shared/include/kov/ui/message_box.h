// The application title and the message box that carries it as caption.
// Like the resource module, the title belongs to the module this runtime copy
// is linked into: a DLL sets its own (the panel sets its title before its
// first dialog) without changing its host's.
#pragma once

#include <windows.h>

#include <string>

namespace kov::ui {

// Until set: the file name of the host program without its extension.
std::wstring ApplicationTitle();
void SetApplicationTitle(const std::wstring& title);

// A modal message box with `text`, the application title as caption and the
// MB_ buttons and icon of `type`, owned by `owner`'s top-level window (none
// for null). The button pressed (IDOK, IDYES, ...), or 0 when the box could
// not be shown.
int ShowMessageBox(HWND owner, const std::wstring& text, UINT type = MB_OK);

}  // namespace kov::ui
