// Small owners for Win32 handles, registry keys, libraries and service handles.
// Each releases its resource once, in its destructor; none can be copied.
#pragma once

#include <windows.h>

#include <utility>

namespace kov {

// Owns a value released by Traits::Close(value) unless it equals Traits::Invalid().
template <typename Traits>
class ScopedResource {
 public:
  using Value = typename Traits::Value;

  ScopedResource() : value_(Traits::Invalid()) {}
  explicit ScopedResource(Value value) : value_(value) {}
  ~ScopedResource() { Reset(); }

  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;
  ScopedResource(ScopedResource&& other) noexcept : value_(other.Release()) {}
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Value Get() const { return value_; }
  bool IsValid() const { return value_ != Traits::Invalid(); }
  explicit operator bool() const { return IsValid(); }

  // Closes the current value and takes `value`.
  void Reset(Value value = Traits::Invalid()) {
    if (IsValid()) Traits::Close(value_);
    value_ = value;
  }
  // Gives up ownership without closing.
  Value Release() { return std::exchange(value_, Traits::Invalid()); }
  // For APIs that return the value through an out argument.
  Value* Receive() {
    Reset();
    return &value_;
  }

 private:
  Value value_;
};

struct HandleTraits {  // kernel handles whose failure value is null
  using Value = HANDLE;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::CloseHandle(v); }
};
struct FileHandleTraits {  // CreateFile and friends: INVALID_HANDLE_VALUE
  using Value = HANDLE;
  static Value Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Value v) { ::CloseHandle(v); }
};
struct FindHandleTraits {
  using Value = HANDLE;
  static Value Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Value v) { ::FindClose(v); }
};
struct RegKeyTraits {
  using Value = HKEY;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::RegCloseKey(v); }
};
struct LibraryTraits {
  using Value = HMODULE;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::FreeLibrary(v); }
};
struct ServiceHandleTraits {
  using Value = SC_HANDLE;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::CloseServiceHandle(v); }
};

using ScopedHandle = ScopedResource<HandleTraits>;
using ScopedFile = ScopedResource<FileHandleTraits>;
using ScopedFind = ScopedResource<FindHandleTraits>;
using ScopedKey = ScopedResource<RegKeyTraits>;
using ScopedLibrary = ScopedResource<LibraryTraits>;
using ScopedServiceHandle = ScopedResource<ServiceHandleTraits>;

}  // namespace kov
