/*
 * Checks the permission manifests that buildManifests() supplies against tables written out by
 * hand, so a changed command count fails a row here. Each test builds its own map, finds a
 * manifest by its full key and then a permission or set by identifier; no state passes between
 * tests. The counts come first, then the spelling of identifiers, the pairing of allow and deny
 * permissions, the default sets, the one permission with scope values, and lookups that must fail.
 */
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "access/permissions.hpp"
#include "app/lib/product.hpp"
#include "support/json.hpp"

namespace ulmok::access {
namespace {

using app::applicationCapability;
using app::buildManifests;

// Counts allowed commands only, so the allow and deny pair of one command adds one: core:event has
// 8 permissions but 4 commands.
std::size_t commandCount(const PluginManifest& manifest) {
  std::size_t count = 0;
  for (const PermissionDef& permission : manifest.permissions) {
    count += permission.commandsAllowed.size();
  }
  return count;
}

// Copies the names into owned strings so they can be compared with the expected vectors, order
// included.
std::vector<std::string> texts(Names names) { return {names.begin(), names.end()}; }

TEST(ProductManifests, HoldElevenManifestsWith333Permissions) {
  // In the rows, permissions is twice commands: one allow and one deny for each. opener is the
  // exception with 2 * 3 + 1 = 7, the extra one being allow-default-urls, which names no command.
  // core has no permissions of its own, just a default set.
  struct Row {
    std::string_view key;
    std::size_t commands;
    std::size_t permissions;
    std::size_t defaultMembers;
  };
  const std::vector<Row> rows = {
      {"core", 0, 0, 9},           {"core:app", 15, 30, 8},      {"core:event", 4, 8, 4},     {"core:image", 5, 10, 5},
      {"core:menu", 22, 44, 22},   {"core:path", 8, 16, 8},      {"core:resources", 1, 2, 1}, {"core:tray", 12, 24, 12},
      {"core:webview", 18, 36, 4}, {"core:window", 78, 156, 28}, {"opener", 3, 7, 3},
  };
  const ManifestMap manifests = buildManifests();
  // Equal sizes, together with finding each of the distinct keys below, mean that no manifest
  // exists outside the table.
  ASSERT_EQ(manifests.size(), rows.size());
  std::size_t total = 0;
  for (const Row& row : rows) {
    const PluginManifest* manifest = findManifest(manifests, row.key);
    // ASSERT rather than EXPECT, because the following lines dereference the pointer; the key in
    // the message tells which row failed.
    ASSERT_NE(manifest, nullptr) << row.key;
    EXPECT_EQ(commandCount(*manifest), row.commands) << row.key;
    EXPECT_EQ(manifest->permissions.size(), row.permissions) << row.key;
    // Lookups and the JSON views rely on identifier order.
    EXPECT_TRUE(orderedByIdentifier(manifest->permissions)) << row.key;
    ASSERT_TRUE(manifest->defaultSet.has_value()) << row.key;
    EXPECT_EQ(manifest->defaultSet->identifier, "default");
    EXPECT_EQ(manifest->defaultSet->description, "");
    EXPECT_EQ(manifest->defaultSet->members.size(), row.defaultMembers) << row.key;
    EXPECT_TRUE(manifest->permissionSets.empty()) << row.key;
    EXPECT_FALSE(manifest->globalScopeSchema.has_value()) << row.key;
    total += manifest->permissions.size();
  }
  // The rows add up to 166 commands, hence 332 paired permissions, and allow-default-urls makes
  // 333.
  EXPECT_EQ(total, 333u);
}

TEST(ProductManifests, IdentifiersNameCommandsWithHyphensForUnderscores) {
  struct Row {
    std::string_view manifest;
    std::string_view identifier;
    std::vector<std::string> allows;
    std::vector<std::string> denies;
  };
  const std::vector<Row> rows = {
      {"core:menu", "allow-set-as-windows-menu-for-nsapp", {"set_as_windows_menu_for_nsapp"}, {}},
      {"core:event", "allow-emit-to", {"emit_to"}, {}},
      {"core:window", "deny-is-maximized", {}, {"is_maximized"}},
      {"core:window", "allow-set-title", {"set_title"}, {}},
      {"core:app", "allow-shell-version", {"shell_version"}, {}},
      {"core:app", "deny-shell-version", {}, {"shell_version"}},
      {"core:resources", "allow-close", {"close"}, {}},
      {"core:window", "allow-close", {"close"}, {}},
      {"opener", "allow-open-path", {"open_path"}, {}},
  };
  const ManifestMap manifests = buildManifests();
  for (const Row& row : rows) {
    const PluginManifest* manifest = findManifest(manifests, row.manifest);
    ASSERT_NE(manifest, nullptr) << row.manifest;
    const PermissionDef* permission = manifest->findPermission(row.identifier);
    ASSERT_NE(permission, nullptr) << row.manifest << ":" << row.identifier;
    EXPECT_EQ(permission->identifier, row.identifier);
    // Both lists are compared whole, so an allow permission that also denied a command would fail,
    // as would a name spelled with hyphens.
    EXPECT_EQ(texts(permission->commandsAllowed), row.allows) << row.identifier;
    EXPECT_EQ(texts(permission->commandsDenied), row.denies) << row.identifier;
  }
  // The underscore spelling is no identifier.
  EXPECT_EQ(findManifest(manifests, "core:event")->findPermission("allow-emit_to"), nullptr);
}

TEST(ProductManifests, EveryCommandHasOneAllowAndOneDenyPermissionWithoutScope) {
  for (const auto& [key, manifest] : buildManifests()) {
    for (const PermissionDef& permission : manifest.permissions) {
      const std::string_view identifier = permission.identifier;
      const PermissionDetails& details = permission.details();
      EXPECT_FALSE(details.version || details.description || details.platforms) << key << ":" << identifier;
      // This permission names no command and carries scope values, so the checks below do not fit
      // it, and front() would have no element to return.
      if (identifier == "allow-default-urls") {
        continue;
      }
      EXPECT_EQ(permission.commandsAllowed.size() + permission.commandsDenied.size(), 1u) << key << ":" << identifier;
      EXPECT_FALSE(details.scopeAllow || details.scopeDeny) << key << ":" << identifier;
      const std::string_view command =
          permission.commandsAllowed.empty() ? permission.commandsDenied.front() : permission.commandsAllowed.front();
      // The opposite permission for the same command: allow-emit-to yields emit_to and from that
      // deny-emit-to. The loop visits both halves of a pair, so a missing half is noticed from the
      // one that is there.
      const std::string twin = permission.commandsAllowed.empty() ? allowIdentifier(command) : denyIdentifier(command);
      EXPECT_NE(manifest.findPermission(twin), nullptr) << key << ":" << identifier;
    }
  }
}

TEST(ProductManifests, DefaultSetsGrantOnlyAllowPermissionsOfTheirOwnManifest) {
  const ManifestMap manifests = buildManifests();
  for (const auto& [key, manifest] : manifests) {
    // The members of core name default sets of other manifests, such as core:path:default, and are
    // no allow- permissions; they are compared as a list after the loop.
    if (key == "core") {
      continue;
    }
    for (std::string_view member : manifest.defaultSet->members) {
      EXPECT_TRUE(member.starts_with("allow-")) << key << ": " << member;
      EXPECT_NE(manifest.findPermission(member), nullptr) << key << ": " << member;
    }
  }
  // One entry for each of the nine core:* manifests, compared in order. opener is not among them,
  // so the default of core does not include that of opener.
  const std::vector<std::string> coreDefault = {"core:path:default",      "core:event:default", "core:window:default",
                                                "core:webview:default",   "core:app:default",   "core:image:default",
                                                "core:resources:default", "core:menu:default",  "core:tray:default"};
  EXPECT_EQ(texts(findManifest(manifests, "core")->defaultSet->members), coreDefault);
}

// Unlike permissions, which are ordered by identifier, default members keep the sequence they were
// written in: allow-version stands before allow-name. Sorting them would fail here.
TEST(ProductManifests, DefaultSetsKeepTheirStoredOrder) {
  const ManifestMap manifests = buildManifests();
  const std::vector<std::string> app = {"allow-version",         "allow-name",
                                        "allow-shell-version",   "allow-identifier",
                                        "allow-bundle-type",     "allow-register-listener",
                                        "allow-remove-listener", "allow-supports-multiple-windows"};
  EXPECT_EQ(texts(findManifest(manifests, "core:app")->defaultSet->members), app);
  const std::vector<std::string> opener = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};
  EXPECT_EQ(texts(findManifest(manifests, "opener")->defaultSet->members), opener);
  // Only the two ends of this set's 28 members are pinned; the count itself is checked by the
  // first test.
  const auto& window = findManifest(manifests, "core:window")->defaultSet->members;
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

TEST(ProductManifests, OpenerDefaultUrlsCarryFourScopeValuesAndNoCommand) {
  const ManifestMap manifests = buildManifests();
  const PermissionDef* urls = findManifest(manifests, "opener")->findPermission("allow-default-urls");
  ASSERT_NE(urls, nullptr);
  EXPECT_TRUE(urls->commandsAllowed.empty());
  EXPECT_TRUE(urls->commandsDenied.empty());
  EXPECT_FALSE(urls->details().scopeDeny.has_value());
  ASSERT_TRUE(urls->details().scopeAllow.has_value());
  const std::vector<Json> expected = {Json::parse(R"({"url": "mailto:*"})"), Json::parse(R"({"url": "tel:*"})"),
                                      Json::parse(R"({"url": "http://*"})"), Json::parse(R"({"url": "https://*"})")};
  // The stored scope values are JSON texts. Parsing both sides makes spacing irrelevant, while the
  // order of the four values still counts.
  std::vector<Json> values;
  for (std::string_view text : *urls->details().scopeAllow) {
    values.push_back(Json::parse(text));
  }
  EXPECT_EQ(values, expected);
}

TEST(ProductManifests, LookupsOfAbsentKeysFindNothing) {
  const ManifestMap manifests = buildManifests();
  // Keys must be given in full and in exact case: neither a missing core: prefix nor a capital
  // letter is forgiven.
  EXPECT_EQ(findManifest(manifests, "window"), nullptr);
  EXPECT_EQ(findManifest(manifests, "core:Window"), nullptr);
  const PluginManifest* window = findManifest(manifests, "core:window");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->findPermission("allow-fly"), nullptr);
  // Sets and permissions are looked up apart: "default" names a set, so findPermission misses it,
  // while findSet below returns it even though permissionSets is empty.
  EXPECT_EQ(window->findPermission("default"), nullptr);
  EXPECT_EQ(window->findSet("allow-title"), nullptr);
  EXPECT_NE(window->findSet("default"), nullptr);
}

}  // namespace
}  // namespace ulmok::access
