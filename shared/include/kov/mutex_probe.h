// Whether a named mutex exists, asked without owning or changing it.
#pragma once

namespace kov {

// True when a mutex of that name exists. Opens it with SYNCHRONIZE only; a
// mutex that exists but refuses even that right ("access denied", e.g. one
// made by another user) also counts as existing.
bool NamedMutexExists(const char* name);

}  // namespace kov
