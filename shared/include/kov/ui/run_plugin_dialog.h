#pragma once

#include <windows.h>

namespace kov::ui {

// Runs the dialog object `object_id` of the plug-in library `library_file`
// modally under `owner`: names it `host_name`, switches its hub and skin
// parts, releases it and unloads the library. The modal result, or 0 when
// library, export or object is missing (or anything inside throws).
INT_PTR RunPluginDialog(const char* library_file, HWND owner, int object_id, const char* host_name, int hub,
                        int skin);

}  // namespace kov::ui
