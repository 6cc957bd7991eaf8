// Owning handles for GLib values: GObject references, GLib-allocated strings
// and errors, and any other GLib-style value with a free or unref function.
// Linux code (this backend and the GIO opener) holds such values only through
// these, never through hand-written destructors.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace ulmok::shell::gtk {

// A deleter that calls `Free`.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* value) const {
    Free(value);
  }
};

// Sole ownership of a GLib value released by `Free` (g_free, g_bytes_unref,
// g_variant_unref, ...).
template <class T, auto Free>
using GOwned = std::unique_ptr<T, FreeWith<Free>>;

// A string the caller must g_free.
using GChars = GOwned<gchar, g_free>;
using GBytesPtr = GOwned<GBytes, g_bytes_unref>;
using GVariantPtr = GOwned<GVariant, g_variant_unref>;

// The text of a GChars, or "" for none.
inline std::string textOf(const GChars& chars) { return chars ? std::string(chars.get()) : std::string(); }
inline std::string textOf(const gchar* chars) { return chars ? std::string(chars) : std::string(); }

// A GError out-parameter that frees what it receives:
//   GErrorPtr error;
//   if (!g_file_get_contents(path, &data, &size, error.out())) report(error.message());
class GErrorPtr {
 public:
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  ~GErrorPtr() { reset(); }

  // For a GError** parameter; frees what the handle held before.
  GError** out() {
    reset();
    return &error_;
  }
  void reset() { g_clear_error(&error_); }

  explicit operator bool() const { return error_ != nullptr; }
  const GError* get() const { return error_; }
  const GError* operator->() const { return error_; }
  std::string message() const { return error_ != nullptr && error_->message != nullptr ? error_->message : ""; }

 private:
  GError* error_ = nullptr;
};

// One reference to a GObject. Copies take a reference of their own.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  GObjectPtr(std::nullptr_t) {}

  // Takes over a reference the caller owns (a "transfer full" result).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Takes a reference of its own (a "transfer none" result).
  static GObjectPtr ref(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectPtr(object);
  }
  // Owns a newly created object that may start out floating (widgets, views).
  static GObjectPtr sink(T* object) {
    if (object != nullptr) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() {
    if (object_ != nullptr) g_object_unref(std::exchange(object_, nullptr));
  }
  // Gives up the reference without releasing it.
  T* release() { return std::exchange(object_, nullptr); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace ulmok::shell::gtk
