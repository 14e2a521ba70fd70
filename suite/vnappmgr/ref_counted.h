// Reference counting shared by the manager's objects: an object starts with
// one reference (its creator's) and deletes itself when the last goes.
#pragma once

#include <windows.h>

namespace kov {

template <class Interface>
class RefCounted : public Interface {
 public:
  int __stdcall Release() override {
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<int>(left);
  }
  void AddRef() { InterlockedIncrement(&references_); }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;

 private:
  LONG references_ = 1;
};

}  // namespace kov
