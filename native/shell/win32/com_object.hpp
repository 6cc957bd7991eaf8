// Small in-process COM objects: the reference counting every object of ours
// shares, and the engine's callbacks as handler objects whose Invoke forwards
// to a C++ callable.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

#include "shell/win32/handles.hpp"

namespace ulmok::shell::win32 {

// IUnknown for an object implementing `Most` and the earlier versions it
// continues (`Also`): QueryInterface answers each of their identifiers with
// the one object, which starts with one reference and is deleted with the
// last Release. Every interface names its identifier as `kIid`.
template <class Most, class... Also>
class ComBase : public Most {
  static_assert((std::is_base_of_v<Also, Most> && ...), "every interface answered must be a base of the first");

 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Most::kIid) || (IsEqualIID(iid, Also::kIid) || ...)) {
      *object = static_cast<Most*>(this);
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

 protected:
  ComBase() = default;
  virtual ~ComBase() = default;

 private:
  std::atomic<ULONG> references_{1};
};

// A new object of T, holding its first reference.
template <class T, class... Args>
ComPtr<T> makeComObject(Args&&... args) {
  return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

namespace detail {
template <class Method>
struct InvokeOf;
template <class Interface, class... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;
  template <class Base>
  class Object final : public ComBase<Base> {
   public:
    explicit Object(Function function) : function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
      // Nothing may unwind into the engine.
      try {
        return function_(args...);
      } catch (...) {
        return E_UNEXPECTED;
      }
    }

   private:
    Function function_;
  };
};
}  // namespace detail

// A handler object of `Interface` calling `function` with Invoke's
// arguments; the result holds the only reference.
template <class Interface, class F>
ComPtr<Interface> makeHandler(F&& function) {
  using Traits = detail::InvokeOf<decltype(&Interface::Invoke)>;
  using Object = typename Traits::template Object<Interface>;
  return ComPtr<Interface>::adopt(new Object(typename Traits::Function(std::forward<F>(function))));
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
