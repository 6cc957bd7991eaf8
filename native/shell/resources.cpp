#include "shell/resources.hpp"

#include "support/text.hpp"

namespace ulmok::shell {

std::string resourceNotFound(ResourceId id) { return concat({"resource ", id, " not found"}); }

std::string notOfKind(ResourceId id, std::string_view kind) { return concat({"resource ", id, " is not ", kind}); }

Error memoryExhausted() {
  static_assert(ResourceTable::kMaxBytesPerPage == 268435456, "the text names the limit");
  return makeError("too much image memory: close some images before creating more (at most 268435456 bytes per page)");
}

Resource::~Resource() {
  if (charged_) *charged_ -= bytes_;
}

Result<ResourceId> ResourceTable::insert(std::string_view webview, std::shared_ptr<Resource> resource) {
  const std::lock_guard lock(mutex_);
  auto page = pages_.find(webview);
  if (page == pages_.end()) page = pages_.emplace(std::string(webview), Page{}).first;
  auto& [items, bytes] = page->second;
  if (items.size() >= kMaxPerPage) {
    return makeError(
        concat({"too many resources: close some before creating more (at most ", kMaxPerPage, " per page)"}));
  }
  // Only insertions add to the count, all under the lock; resources that go
  // only take from it.
  if (resource->bytes_ > kMaxBytesPerPage - *bytes) return memoryExhausted();
  if (nextId_ == 0) return makeError("no resource ids are left");
  const ResourceId id = nextId_++;
  *bytes += resource->bytes_;
  resource->charged_ = bytes;
  items.emplace(id, std::move(resource));
  return id;
}

std::uint64_t ResourceTable::room(std::string_view webview) const {
  const std::lock_guard lock(mutex_);
  const auto page = pages_.find(webview);
  return kMaxBytesPerPage - (page == pages_.end() ? 0 : page->second.bytes->load());
}

Result<std::shared_ptr<Resource>> ResourceTable::find(std::string_view webview, ResourceId id) const {
  const std::lock_guard lock(mutex_);
  if (const auto page = pages_.find(webview); page != pages_.end()) {
    if (const auto it = page->second.items.find(id); it != page->second.items.end()) return it->second;
  }
  return makeError(resourceNotFound(id));
}

Result<void> ResourceTable::close(std::string_view webview, ResourceId id) {
  std::shared_ptr<Resource> closing;  // freed outside the lock
  const std::lock_guard lock(mutex_);
  if (const auto page = pages_.find(webview); page != pages_.end()) {
    if (const auto it = page->second.items.find(id); it != page->second.items.end()) {
      closing = std::move(it->second);
      page->second.items.erase(it);
      return {};
    }
  }
  return makeError(resourceNotFound(id));
}

void ResourceTable::dropPage(std::string_view webview) {
  std::map<ResourceId, std::shared_ptr<Resource>> dropped;  // freed outside the lock
  const std::lock_guard lock(mutex_);
  const auto page = pages_.find(webview);
  if (page == pages_.end()) return;
  dropped = std::move(page->second.items);
  pages_.erase(page);
}

std::size_t ResourceTable::count(std::string_view webview) const {
  const std::lock_guard lock(mutex_);
  const auto page = pages_.find(webview);
  return page == pages_.end() ? 0 : page->second.items.size();
}

}  // namespace ulmok::shell
