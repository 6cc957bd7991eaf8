// Objects that pages create through commands (images now, menus later) and
// name by a resource id. Each belongs to the view whose page created it and
// goes with that page; only that view can use or close it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace ulmok::shell {

using ResourceId = std::uint32_t;

class Resource {
 public:
  // Gives the memory it holds back to its page's allowance.
  virtual ~Resource();

  // What the resource is, in words ("an image"), as errors name it. Each
  // kind of resource has its own text.
  std::string_view resourceKind() const { return kind_; }

 protected:
  // `bytes`: the large memory it holds (an image's pixels), counted against
  // its page's allowance for as long as it lives, also after it is closed
  // while something else (a menu item's icon) still holds it.
  explicit Resource(std::string_view kind, std::uint64_t bytes = 0) : kind_(kind), bytes_(bytes) {}

 private:
  friend class ResourceTable;
  std::string_view kind_;
  std::uint64_t bytes_;
  std::shared_ptr<std::atomic<std::uint64_t>> charged_;  // the page's count, once in a table
};

std::string resourceNotFound(ResourceId id);
// "resource <id> is not <kind>".
std::string notOfKind(ResourceId id, std::string_view kind);
// The refusal of a resource that would take its page past kMaxBytesPerPage.
Error memoryExhausted();

class ResourceTable {
 public:
  // At most this many resources per page: a page that never closes what it
  // creates runs out of ids, not of the process's memory.
  static constexpr std::size_t kMaxPerPage = 16384;
  // At most this much memory held by a page's resources: as much as one
  // image of the largest size (kMaxImagePixels), or sixteen of 4096 × 1024.
  // Pages show images at screen sizes; more than this is a page that keeps
  // what it no longer shows.
  static constexpr std::uint64_t kMaxBytesPerPage = 256ull * 1024 * 1024;

  // A fresh id (never 0, never reused while the process runs). Refused past
  // kMaxPerPage resources or kMaxBytesPerPage bytes.
  Result<ResourceId> insert(std::string_view webview, std::shared_ptr<Resource> resource);
  // The bytes the page's resources may still take.
  std::uint64_t room(std::string_view webview) const;

  // The resource as a T (whose kind is T::kKind); "resource <id> not found"
  // when the view has no such id, "resource <id> is not <kind>" when it is
  // something else.
  template <class T>
  Result<std::shared_ptr<T>> get(std::string_view webview, ResourceId id) const {
    auto found = find(webview, id);
    if (!found) return Error{found.error()};
    if ((*found)->resourceKind() != T::kKind) return makeError(notOfKind(id, T::kKind));
    return std::static_pointer_cast<T>(std::move(*found));
  }

  // Frees the resource (whatever its kind); "resource <id> not found" when
  // the view has no such id, also one it already closed.
  Result<void> close(std::string_view webview, ResourceId id);

  void dropPage(std::string_view webview);
  std::size_t count(std::string_view webview) const;

 private:
  Result<std::shared_ptr<Resource>> find(std::string_view webview, ResourceId id) const;

  struct Page {
    std::map<ResourceId, std::shared_ptr<Resource>> items;
    // Bytes held by resources the page made, also those no longer in
    // `items`: each gives its own back when it goes.
    std::shared_ptr<std::atomic<std::uint64_t>> bytes = std::make_shared<std::atomic<std::uint64_t>>(0);
  };

  mutable std::mutex mutex_;
  ResourceId nextId_ = 1;
  std::map<std::string, Page, std::less<>> pages_;
};

}  // namespace ulmok::shell
