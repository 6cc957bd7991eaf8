// Owners for the Windows backend's system objects: the handle owners of
// support (named here too), and one for COM interface pointers.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

#include "support/windows_handles.hpp"

namespace ulmok::shell::win32 {

using ulmok::UniqueBitmap;
using ulmok::UniqueDc;
using ulmok::UniqueFile;
using ulmok::UniqueGdiObject;
using ulmok::UniqueHandle;
using ulmok::UniqueIcon;
using ulmok::UniqueKernelHandle;
using ulmok::UniqueMenu;
using ulmok::UniqueModule;
using ulmok::UniqueWindow;

// Owns one reference to a COM interface.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to `object`.
  explicit ComPtr(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Adopts a reference the caller already owns (an out-parameter's).
  static ComPtr adopt(T* object) {
    ComPtr owner;
    owner.object_ = object;
    return owner;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // For out-parameters: drops the current reference first.
  T** put() {
    reset();
    return &object_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }

  T* detach() { return std::exchange(object_, nullptr); }
  void reset() {
    if (T* old = std::exchange(object_, nullptr)) old->Release();
  }

  // The object's interface U, or null when it does not implement it.
  template <class U>
  ComPtr<U> as() const {
    return as<U>(U::kIid);
  }
  template <class U>
  ComPtr<U> as(REFIID iid) const {
    ComPtr<U> other;
    if (object_ != nullptr && FAILED(object_->QueryInterface(iid, other.putVoid()))) other.reset();
    return other;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace ulmok::shell::win32
