// Security for named kernel objects that every local user must reach (the
// monitor service runs as another account, in another session, than the
// programs that talk to it): everyone may use the object as its kind needs
// (wait on and signal it, read and write it), nobody but the system and the
// administrators may change its access list or owner, and network logons are
// refused.
#pragma once

#include <windows.h>

namespace kov {

// What every local user may do with the object.
enum class SharedObjectKind {
  kMutex,        // wait on and release
  kEvent,        // wait on, set and reset
  kFileMapping,  // map for reading and writing
  kPipe,         // connect, read and write
};

class AllUsersSecurity {
 public:
  explicit AllUsersSecurity(SharedObjectKind kind);
  ~AllUsersSecurity();
  AllUsersSecurity(const AllUsersSecurity&) = delete;
  AllUsersSecurity& operator=(const AllUsersSecurity&) = delete;

  // Null when the descriptor could not be built (the object then gets the
  // default security of its creator, which never opens it to others).
  SECURITY_ATTRIBUTES* Get() { return attributes_.lpSecurityDescriptor ? &attributes_ : nullptr; }

  // The rights the access list grants to everyone for `kind`.
  static DWORD EveryoneRights(SharedObjectKind kind);

 private:
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace kov
