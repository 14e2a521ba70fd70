// Loading libraries by full path only, never through the search order (which
// reaches the current directory): a suite library from a named folder, a
// system library from the system folder.
#pragma once

#include <windows.h>

#include <string>

namespace kov {

// Loads `folder`\`name` (folder without or with a trailing backslash; empty or
// a relative folder, and a name that is not a bare file name, are refused with
// ERROR_INVALID_PARAMETER) with LOAD_WITH_ALTERED_SEARCH_PATH, so that the
// libraries it imports are found beside it. Null on failure, with the last
// error set.
HMODULE LoadSuiteLibrary(const std::string& folder, const char* name);

// Loads `name` from the system folder (GetSystemDirectory), the same way.
HMODULE LoadSystemLibrary(const char* name);

// Loads the suite library `name` from the host program's folder (where the
// suite's programs and libraries are installed), else from the folder of the
// module this code is linked into (a plug-in loaded by a program elsewhere).
HMODULE LoadHostLibrary(const char* name);

// Loads `file`: a full path as it stands (its folder as above), a bare file
// name through LoadHostLibrary. Anything else is refused.
HMODULE LoadLibraryFile(const char* file);

// The folder (without a trailing backslash) of the module that holds
// `address`, e.g. a function of the caller's own DLL; empty when unknown.
std::string ModuleFolderOf(const void* address);

}  // namespace kov
