// The items of one reveal request grouped by the folder that shows them.
#pragma once

#include <string>
#include <vector>

#include "support/path_text.hpp"
#include "support/result.hpp"

namespace ulmok::opener {

struct RevealGroup {
  // The parent folder in the style's syntax, absolute.
  std::string folder;
  // The items as they were given, in their original order.
  std::vector<std::string> items;
};

// Groups by parent folder, comparing parents component by component (so "/a//b/x" and
// "/a/b/y" share one), in order of first appearance. An item without a parent (an empty
// path, or a root) fails the whole request with "Path doesn't have a parent: " + item,
// and then one that is not absolute (isFullyQualified) with "Path is not absolute: " + item.
Result<std::vector<RevealGroup>> groupByParent(const std::vector<std::string>& items, files::PathStyle style);

}  // namespace ulmok::opener
