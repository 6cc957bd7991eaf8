// Owners for system objects on Windows: one generic owner for handles that a
// function closes, and the kinds the programs use. Every such object is held
// through one of these, so none is closed by hand.
#pragma once

#include <windows.h>

#include <type_traits>
#include <utility>

namespace ulmok {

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
inline void destroyMenu(HMENU menu) { DestroyMenu(menu); }
inline void destroyIcon(HICON icon) { DestroyIcon(icon); }
inline void deleteObject(HGDIOBJ object) { DeleteObject(object); }
inline void closeHandle(HANDLE handle) { CloseHandle(handle); }
inline void freeLibrary(HMODULE module) { FreeLibrary(module); }
inline void deleteDc(HDC dc) { DeleteDC(dc); }
inline void closeKey(HKEY key) { RegCloseKey(key); }
inline void findClose(HANDLE find) { FindClose(find); }
}  // namespace detail

using UniqueWindow = UniqueHandle<HWND, detail::destroyWindow>;
using UniqueIcon = UniqueHandle<HICON, detail::destroyIcon>;
using UniqueMenu = UniqueHandle<HMENU, detail::destroyMenu>;
using UniqueGdiObject = UniqueHandle<HGDIOBJ, detail::deleteObject>;
using UniqueBitmap = UniqueHandle<HBITMAP, detail::deleteObject>;
using UniqueDc = UniqueHandle<HDC, detail::deleteDc>;
using UniqueModule = UniqueHandle<HMODULE, detail::freeLibrary>;
// Kernel objects (events, threads, processes); INVALID_HANDLE_VALUE-style
// file handles use UniqueFile.
using UniqueKernelHandle = UniqueHandle<HANDLE, detail::closeHandle>;
using UniqueFile = UniqueHandle<HANDLE, detail::closeHandle, -1>;
using UniqueKey = UniqueHandle<HKEY, detail::closeKey>;
// A search of FindFirstFile (INVALID_HANDLE_VALUE when none).
using UniqueFind = UniqueHandle<HANDLE, detail::findClose, -1>;

}  // namespace ulmok
