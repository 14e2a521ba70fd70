// A library's export as a typed function pointer (null when missing).
#pragma once

#include <windows.h>

namespace kov {

template <typename Function>
Function GetExport(HMODULE library, const char* name) {
  return library ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)))
                 : nullptr;
}

}  // namespace kov
