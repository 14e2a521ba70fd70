// A security descriptor that lets every local user open the hub's kernel
// objects (the monitor service runs as another account than the programs
// that talk to it) and keeps network logons out.
#pragma once

#include <windows.h>

namespace kov::hub {

class AllUsersSecurity {
 public:
  AllUsersSecurity();
  ~AllUsersSecurity();
  AllUsersSecurity(const AllUsersSecurity&) = delete;
  AllUsersSecurity& operator=(const AllUsersSecurity&) = delete;

  // Null when the descriptor could not be built (the object then gets the
  // default security of its creator).
  SECURITY_ATTRIBUTES* Get() { return attributes_.lpSecurityDescriptor ? &attributes_ : nullptr; }

 private:
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace kov::hub
