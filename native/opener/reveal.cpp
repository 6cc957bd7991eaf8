#include "opener/reveal.hpp"

#include <utility>

#include "support/text.hpp"

namespace ulmok::opener {

Result<std::vector<RevealGroup>> groupByParent(const std::vector<std::string>& items, files::PathStyle style) {
  // Requests are a handful of items: a linear search keeps the first-seen order
  // without a second index.
  std::vector<std::pair<files::PathParts, RevealGroup>> groups;
  for (const std::string& item : items) {
    files::PathParts parent = files::splitPath(item, style);
    if (parent.components.empty()) return makeError(concat({"Path doesn't have a parent: ", item}));
    // A relative path would be taken from the program's own current folder,
    // which the page neither knows nor chose.
    if (!files::isFullyQualified(parent, style)) return makeError(concat({"Path is not absolute: ", item}));
    parent.components.pop_back();
    auto it = groups.begin();
    while (it != groups.end() && !(it->first == parent)) ++it;
    if (it == groups.end()) {
      std::string folder = files::joinPath(parent, style);
      groups.emplace_back(std::move(parent), RevealGroup{std::move(folder), {}});
      it = std::prev(groups.end());
    }
    it->second.items.push_back(item);
  }
  std::vector<RevealGroup> out;
  out.reserve(groups.size());
  for (auto& [parts, group] : groups) out.push_back(std::move(group));
  return out;
}

}  // namespace ulmok::opener
