// Switches the WOW64 file-system redirection off for the life of the object,
// so that a 32-bit process on 64-bit Windows sees the real system32 folder.
// Systems without the switch go on without it.
#pragma once

namespace kov {

class ScopedFsRedirectionOff {
 public:
  ScopedFsRedirectionOff();
  ~ScopedFsRedirectionOff();
  ScopedFsRedirectionOff(const ScopedFsRedirectionOff&) = delete;
  ScopedFsRedirectionOff& operator=(const ScopedFsRedirectionOff&) = delete;

 private:
  void* old_value_ = nullptr;
  bool disabled_ = false;
};

}  // namespace kov
