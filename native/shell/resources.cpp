#include "shell/resources.hpp"

#include "support/text.hpp"

namespace ulmok::shell {

std::string resourceNotFound(ResourceId id) { return concat({"resource ", id, " not found"}); }

std::string notOfKind(ResourceId id, std::string_view kind) { return concat({"resource ", id, " is not ", kind}); }

Result<ResourceId> ResourceTable::insert(std::string_view webview, std::shared_ptr<Resource> resource) {
  const std::lock_guard lock(mutex_);
  auto page = pages_.find(webview);
  if (page == pages_.end())
    page = pages_.emplace(std::string(webview), std::map<ResourceId, std::shared_ptr<Resource>>{}).first;
  if (page->second.size() >= kMaxPerPage) {
    return makeError(
        concat({"too many resources: close some before creating more (at most ", kMaxPerPage, " per page)"}));
  }
  if (nextId_ == 0) return makeError("no resource ids are left");
  const ResourceId id = nextId_++;
  page->second.emplace(id, std::move(resource));
  return id;
}

Result<std::shared_ptr<Resource>> ResourceTable::find(std::string_view webview, ResourceId id) const {
  const std::lock_guard lock(mutex_);
  const auto page = pages_.find(webview);
  if (page == pages_.end()) return makeError(resourceNotFound(id), ErrorCode::NotFound);
  const auto it = page->second.find(id);
  if (it == page->second.end()) return makeError(resourceNotFound(id), ErrorCode::NotFound);
  return it->second;
}

Result<void> ResourceTable::close(std::string_view webview, ResourceId id) {
  std::shared_ptr<Resource> closing;  // freed outside the lock
  const std::lock_guard lock(mutex_);
  const auto page = pages_.find(webview);
  if (page == pages_.end()) return makeError(resourceNotFound(id), ErrorCode::NotFound);
  const auto it = page->second.find(id);
  if (it == page->second.end()) return makeError(resourceNotFound(id), ErrorCode::NotFound);
  closing = std::move(it->second);
  page->second.erase(it);
  return {};
}

void ResourceTable::dropPage(std::string_view webview) {
  std::map<ResourceId, std::shared_ptr<Resource>> dropped;
  const std::lock_guard lock(mutex_);
  const auto page = pages_.find(webview);
  if (page == pages_.end()) return;
  dropped = std::move(page->second);
  pages_.erase(page);
}

std::size_t ResourceTable::count(std::string_view webview) const {
  const std::lock_guard lock(mutex_);
  const auto page = pages_.find(webview);
  return page == pages_.end() ? 0 : page->second.size();
}

}  // namespace ulmok::shell
