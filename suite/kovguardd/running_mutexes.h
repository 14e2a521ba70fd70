// The two named mutexes by which the setup module sees the monitor service
// running. Created with a security descriptor that lets every user open them.
#pragma once

#include "kov/win_handles.h"

namespace kov {

class RunningMutexes {
 public:
  // `global_names`: the "Global\" names of Windows 2000 and later.
  // Returns false when a mutex could not be created.
  bool Create(bool global_names);
  void Close();

 private:
  ScopedHandle first_;
  ScopedHandle second_;
};

}  // namespace kov
