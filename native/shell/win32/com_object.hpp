// Small in-process COM objects for the engine's callbacks: a handler
// interface whose Invoke forwards to a C++ callable.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

#include "shell/win32/handles.hpp"

namespace ulmok::shell::win32 {

namespace detail {
template <class Method>
struct InvokeOf;
template <class Interface, class... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;
  template <class Base>
  class Object final : public Base {
   public:
    Object(REFIID iid, Function function) : iid_(iid), function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
      if (object == nullptr) return E_POINTER;
      if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
        *object = static_cast<Base*>(this);
        AddRef();
        return S_OK;
      }
      *object = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
      const ULONG left = --references_;
      if (left == 0) delete this;
      return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
      // Nothing may unwind into the engine.
      try {
        return function_(args...);
      } catch (...) {
        return E_UNEXPECTED;
      }
    }

   private:
    const IID iid_;
    Function function_;
    std::atomic<ULONG> references_{1};
  };
};
}  // namespace detail

// A handler object of `Interface` calling `function` with Invoke's
// arguments; the result holds the only reference.
template <class Interface, class F>
ComPtr<Interface> makeHandler(F&& function) {
  using Traits = detail::InvokeOf<decltype(&Interface::Invoke)>;
  using Object = typename Traits::template Object<Interface>;
  return ComPtr<Interface>::adopt(new Object(Interface::kIid, typename Traits::Function(std::forward<F>(function))));
}

// Takes a string the engine allocated with CoTaskMemAlloc and frees it.
class CoTaskText {
 public:
  CoTaskText() = default;
  CoTaskText(const CoTaskText&) = delete;
  CoTaskText& operator=(const CoTaskText&) = delete;
  ~CoTaskText() { CoTaskMemFree(text_); }
  LPWSTR* put() {
    CoTaskMemFree(std::exchange(text_, nullptr));
    return &text_;
  }
  const wchar_t* get() const { return text_ != nullptr ? text_ : L""; }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace ulmok::shell::win32
