// The registered groups, by name, in registration order.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/group.hpp"

namespace ulmok::shell {

class GroupRegistry {
 public:
  // A second group with the same name is an error.
  Result<void> add(std::unique_ptr<Group> group);
  Group* find(std::string_view name) const;
  const std::vector<std::unique_ptr<Group>>& all() const { return groups_; }

 private:
  std::vector<std::unique_ptr<Group>> groups_;
};

}  // namespace ulmok::shell
