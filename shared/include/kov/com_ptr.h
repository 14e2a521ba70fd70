// Owns one reference of a COM interface pointer and releases it once.
#pragma once

namespace kov {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  // The slot a creating call fills; the pointer must be empty.
  T** Receive() { return &p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace kov
