// Objects that pages create through commands (images now, menus later) and
// name by a resource id. Each belongs to the view whose page created it and
// goes with that page; only that view can use or close it.
#pragma once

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
  virtual ~Resource() = default;

  // What the resource is, in words ("an image"), as errors name it. Each
  // kind of resource has its own text.
  std::string_view resourceKind() const { return kind_; }

 protected:
  explicit Resource(std::string_view kind) : kind_(kind) {}

 private:
  std::string_view kind_;
};

std::string resourceNotFound(ResourceId id);
// "resource <id> is not <kind>".
std::string notOfKind(ResourceId id, std::string_view kind);

class ResourceTable {
 public:
  // At most this many resources per page: a page that never closes what it
  // creates runs out of ids, not of the process's memory.
  static constexpr std::size_t kMaxPerPage = 16384;

  // A fresh id (never 0, never reused while the process runs).
  Result<ResourceId> insert(std::string_view webview, std::shared_ptr<Resource> resource);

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

  mutable std::mutex mutex_;
  ResourceId nextId_ = 1;
  std::map<std::string, std::map<ResourceId, std::shared_ptr<Resource>>, std::less<>> pages_;
};

}  // namespace ulmok::shell
