#include "shell/registry.hpp"

#include "support/text.hpp"

namespace ulmok::shell {

Result<void> GroupRegistry::add(std::unique_ptr<Group> group) {
  if (find(group->name()) != nullptr) {
    return makeError(concat({"a group named ", group->name(), " is already registered"}));
  }
  groups_.push_back(std::move(group));
  return {};
}

Group* GroupRegistry::find(std::string_view name) const {
  for (const auto& s : groups_) {
    if (s->name() == name) return s.get();
  }
  return nullptr;
}

}  // namespace ulmok::shell
