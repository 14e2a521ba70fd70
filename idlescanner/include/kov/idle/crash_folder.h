// Where crash files go: "KovCrash" in the product's common data folder. The
// folder is used only when neither it nor the "Ostrel" folder above it is a
// link to somewhere else, and a file there that is a link is removed (the
// link, not its target) before the file is written anew.
#pragma once

#include <windows.h>

#include <string>

namespace kov {

// The crash base path of product `product`, without extension; empty when no
// safe folder can be had.
std::string CrashBasePath(const char* product);

// Creates (always anew) a file for writing, shared for reading, never through
// a link. INVALID_HANDLE_VALUE on failure.
HANDLE CreateCrashFile(const char* path);

}  // namespace kov
