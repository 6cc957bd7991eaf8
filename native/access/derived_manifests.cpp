/*
 * Builds an allow and a deny permission for each command of each group, adds the group's
 * scope-only permissions and exposes the result as manifests. The constructor counts everything
 * first, then fills buffers that must not be reallocated, since the derived records are views into
 * them.
 */
#include "access/derived_manifests.hpp"

#include <algorithm>

namespace ulmok::access {

DerivedManifests::DerivedManifests(std::vector<GroupPermissions> groups) : groups_(std::move(groups)) {
  std::size_t textSize = 0;
  std::size_t count = 0;
  std::size_t defaults = 0;
  for (const GroupPermissions& group : groups_) {
    for (const GroupCommand& command : group.commands) {
      textSize += identifierLength(kAllowPrefix, command.name) + identifierLength(kDenyPrefix, command.name);
    }
    // A group with three commands and one scope-only permission takes seven slots: 3 * 2 + 1.
    count += group.commands.size() * 2 + group.scopeOnly.size();
    defaults += group.commands.size() + group.otherDefaults.size();
  }
  // Sized once: the identifiers view the text, and the spans the vectors.
  text_.resize(textSize);
  permissions_.resize(count);
  defaults_.reserve(defaults);
  derived_.reserve(groups_.size());
  char* text = text_.data();
  PermissionDef* out = permissions_.data();
  // Writes at the shared cursor and moves it past the text, so the total written must equal the
  // length summed above.
  const auto spell = [&text](std::string_view prefix, std::string_view command) {
    char* const start = text;
    text = spellIdentifier(prefix, command, text);
    return std::string_view(start, static_cast<std::size_t>(text - start));
  };
  for (const GroupPermissions& group : groups_) {
    PermissionDef* const first = out;
    const std::size_t firstDefault = defaults_.size();
    for (const GroupCommand& command : group.commands) {
      // A one-element span over the name inside groups_, which therefore must not change after
      // construction.
      const Names one(&command.name, 1);
      *out = {.identifier = spell(kAllowPrefix, command.name), .commandsAllowed = one};
      if (command.byDefault) defaults_.push_back(out->identifier);
      ++out;
      *out++ = {.identifier = spell(kDenyPrefix, command.name), .commandsDenied = one};
    }
    out = std::copy(group.scopeOnly.begin(), group.scopeOnly.end(), out);
    // Sorts only this group's slots. The default names already collected view the text buffer, not
    // the slots, so they stay valid and keep their command order.
    std::sort(first, out, [](const PermissionDef& a, const PermissionDef& b) { return a.identifier < b.identifier; });
    defaults_.insert(defaults_.end(), group.otherDefaults.begin(), group.otherDefaults.end());
    derived_.push_back({std::span<const PermissionDef>(first, out),
                        Names(defaults_.data() + firstDefault, defaults_.size() - firstDefault)});
  }
}

// The manifests hold views into this object, so it must outlive them.
ManifestMap DerivedManifests::manifests() const {
  ManifestMap manifests;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    manifests.emplace(groups_[i].manifestKey,
                      PluginManifest{.defaultSet = PermissionSetDef{"default", "", derived_[i].defaults},
                                     .permissions = derived_[i].permissions});
  }
  return manifests;
}

}  // namespace ulmok::access
