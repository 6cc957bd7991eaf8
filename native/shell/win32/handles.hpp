// Owners for the Windows backend's system objects: one generic owner for
// handles closed by a function, one for COM interface pointers.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <type_traits>
#include <utility>

namespace ulmok::shell::win32 {

// Owns one handle and closes it with `Close` when it goes. `Invalid` is the
// value that means "no handle" (null for most kinds of handle).
template <class H, auto Close, auto Invalid = H{}>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(H handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  H get() const { return handle_; }
  explicit operator bool() const { return handle_ != invalid(); }

  H release() { return std::exchange(handle_, invalid()); }
  void reset(H handle = invalid()) {
    const H old = std::exchange(handle_, handle);
    if (old != invalid()) Close(old);
  }

 private:
  static H invalid() {
    if constexpr (std::is_pointer_v<H> && std::is_integral_v<decltype(Invalid)>) {
      return reinterpret_cast<H>(static_cast<LONG_PTR>(Invalid));
    } else {
      return H(Invalid);
    }
  }
  H handle_ = invalid();
};

namespace detail {
inline void destroyWindow(HWND window) { DestroyWindow(window); }
inline void destroyIcon(HICON icon) { DestroyIcon(icon); }
inline void deleteObject(HGDIOBJ object) { DeleteObject(object); }
inline void closeHandle(HANDLE handle) { CloseHandle(handle); }
inline void freeLibrary(HMODULE module) { FreeLibrary(module); }
inline void deleteDc(HDC dc) { DeleteDC(dc); }
}  // namespace detail

using UniqueWindow = UniqueHandle<HWND, detail::destroyWindow>;
using UniqueIcon = UniqueHandle<HICON, detail::destroyIcon>;
using UniqueGdiObject = UniqueHandle<HGDIOBJ, detail::deleteObject>;
using UniqueBitmap = UniqueHandle<HBITMAP, detail::deleteObject>;
using UniqueDc = UniqueHandle<HDC, detail::deleteDc>;
using UniqueModule = UniqueHandle<HMODULE, detail::freeLibrary>;
// Kernel objects (events, threads, processes); INVALID_HANDLE_VALUE-style
// file handles use UniqueFile.
using UniqueKernelHandle = UniqueHandle<HANDLE, detail::closeHandle>;
using UniqueFile = UniqueHandle<HANDLE, detail::closeHandle, -1>;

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
