/*
 * Tells whether a named mutex exists; a refused access also counts, since it proves the object is
 * there.
 */
#include "kov/mutex_probe.h"

#include <windows.h>

#include "kov/win_handles.h"

namespace kov {

bool NamedMutexExists(const char* name) {
  if (!name || !*name) return false;
  ScopedHandle mutex(::OpenMutexA(SYNCHRONIZE, FALSE, name));
  if (mutex) return true;
  return ::GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace kov
