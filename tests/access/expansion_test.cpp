/*
 * Checks the way from a capability's permission references to an access list. References are
 * followed through manifests and nested sets down to single permissions, and these become allowed
 * and denied grants with their scopes. The first tests pin the result for the product's own data,
 * the next use two small sample manifests to reach nesting, platform limits, denials and errors,
 * and the last exercise the grant and pattern containers on their own. The samples are constexpr
 * tables that refer to one another by name, so a changed entry can alter several expected results.
 */
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "access/access_list.hpp"
#include "access/permissions.hpp"
#include "app/lib/product.hpp"

namespace ulmok::access {
namespace {

using app::applicationCapability;
using app::buildManifests;

// Gives back the source text of each pattern in order, so a failed comparison prints readable
// strings.
std::vector<std::string> patternTexts(const PatternList& patterns) {
  std::vector<std::string> texts;
  for (const GlobPattern& pattern : patterns) {
    texts.push_back(pattern.text());
  }
  return texts;
}

AccessList applicationList() {
  auto list = expandCapability(applicationCapability(), buildManifests());
  EXPECT_TRUE(list.ok()) << list.error();
  return std::move(list).value();
}

TEST(ApplicationCapability, ReachesTheDefaultSetsAcrossManifests) {
  const ManifestMap manifests = buildManifests();
  // Resolves without expanding, which lets the test see each permission and the manifest it came
  // from before they are merged into command keys.
  auto reached = resolvePermissions(applicationCapability().permissions, manifests);
  ASSERT_TRUE(reached.ok()) << reached.error();
  EXPECT_EQ(reached->size(), 95u);

  std::map<std::string, std::size_t> perManifest;
  for (const ReachedPermission& permission : *reached) {
    EXPECT_TRUE(permission.permission->identifier.starts_with("allow-"));
    ++perManifest[std::string(permission.manifestKey)];
  }
  // These counts add up to the 95 above, so a permission moved from one manifest to another is
  // noticed even when the total stays the same.
  const std::map<std::string, std::size_t> expected = {
      {"core:app", 8},       {"core:event", 4}, {"core:image", 5},   {"core:menu", 22},   {"core:path", 8},
      {"core:resources", 1}, {"core:tray", 12}, {"core:webview", 4}, {"core:window", 28}, {"opener", 3}};
  EXPECT_EQ(perManifest, expected);
  // Members come in stored order: the first set of core:default is core:path:default.
  EXPECT_EQ(reached->front().manifestKey, "core:path");
  EXPECT_EQ(reached->front().permission->identifier, "allow-resolve-directory");
  EXPECT_EQ(reached->back().permission->identifier, "allow-default-urls");
}

TEST(ApplicationCapability, ExpandsTo94LocalMainWindowGrants) {
  const AccessList list = applicationList();
  EXPECT_FALSE(list.appAccessList);
  // One fewer than the 95 permissions reached: allow-default-urls carries a scope but no command,
  // so it produces no key.
  EXPECT_EQ(list.allowed.size(), 94u);
  EXPECT_TRUE(list.denied.empty());
  EXPECT_TRUE(list.commandScopes.empty());

  std::map<std::string, std::size_t> perPlugin;
  for (const auto& [key, grants] : list.allowed) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // Cuts out the plugin name between the seven-byte prefix and the bar. In
    // "plugin:tray|set_visible" the bar is at 11, so four bytes from 7 give "tray". The "core:"
    // part of a manifest key such as "core:tray" does not appear in command keys.
    ++perPlugin[key.substr(7, key.find('|') - 7)];
    ASSERT_EQ(grants.size(), 1u) << key;
    const CommandGrant& grant = grants.front();
    EXPECT_TRUE(grant.context.isLocal()) << key;
    EXPECT_EQ(patternTexts(grant.windows), std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(grant.webviews.empty()) << key;
    // The opener's URL scope belongs to a permission without commands, so it becomes a global
    // scope and no grant refers to it.
    EXPECT_FALSE(grant.scopeId.has_value()) << key;
  }
  const std::map<std::string, std::size_t> expected = {{"app", 8},     {"event", 4},  {"image", 5},     {"menu", 22},
                                                       {"opener", 2},  {"path", 8},   {"resources", 1}, {"tray", 12},
                                                       {"webview", 4}, {"window", 28}};
  EXPECT_EQ(perPlugin, expected);
}

TEST(ApplicationCapability, GrantsExactlyTheListedCommands) {
  const AccessList list = applicationList();
  for (std::string_view key :
       {"plugin:app|shell_version", "plugin:event|emit_to", "plugin:resources|close", "plugin:window|is_maximized",
        "plugin:window|internal_toggle_maximize", "plugin:webview|internal_toggle_devtools",
        "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
        "plugin:tray|set_visible"}) {
    EXPECT_TRUE(list.allowed.contains(std::string(key))) << key;
  }
  // Besides commands that are not granted, this covers names that are no commands at all: a
  // default set, and a permission that holds only a scope. Neither may turn into a key.
  for (std::string_view key : {"plugin:opener|open_path", "plugin:window|close", "plugin:window|set_title",
                               "plugin:window|create", "plugin:webview|create_webview", "plugin:app|app_hide",
                               "plugin:app|set_app_theme", "plugin:core|default", "plugin:opener|default_urls"}) {
    EXPECT_FALSE(list.allowed.contains(std::string(key))) << key;
  }
}

TEST(ApplicationCapability, GivesOnlyTheOpenerAGlobalScope) {
  const AccessList list = applicationList();
  ASSERT_EQ(list.globalScopes.size(), 1u);
  const ScopeValues& opener = list.globalScopes.at("opener");
  std::vector<std::string> urls;
  for (const Json& value : opener.allow) {
    // Each value must have "url" as its single member, so an extra field would fail here instead
    // of passing unseen.
    ASSERT_EQ(value.size(), 1u) << value.dump();
    urls.push_back(value.at("url").get<std::string>());
  }
  EXPECT_EQ(urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(opener.deny.empty());
}

// A small manifest map for the rules the product data does not exercise. Definitions
// view static data, as the product's do; each table is in identifier order.
constexpr std::string_view kRead[] = {"read"};
constexpr std::string_view kWrite[] = {"write"};
constexpr std::string_view kReadAndStat[] = {"read", "stat"};
constexpr std::string_view kEject[] = {"eject"};
constexpr std::string_view kPing[] = {"ping"};
// Scope values are stored as JSON text and parsed during the expansion. The $HOME in them stays as
// written in the access list.
constexpr std::string_view kHome[] = {R"({"path": "$HOME/*"})"};
constexpr std::string_view kHomeKeys[] = {R"({"path": "$HOME/.ssh/*"})"};
constexpr TargetPlatform kIosOnly[] = {TargetPlatform::Ios};
// Permission rows point at these details by address. That works in a constexpr table because
// objects at namespace scope have static storage.
constexpr PermissionDetails kOnIosOnly{.platforms = kIosOnly};
constexpr PermissionDetails kHomeScope{.scopeAllow = kHome, .scopeDeny = kHomeKeys};

constexpr PermissionDef kFilesPermissions[] = {
    {.identifier = "allow-eject", .commandsAllowed = kEject, .extra = &kOnIosOnly},
    {.identifier = "allow-read", .commandsAllowed = kRead},
    {.identifier = "allow-read-home", .commandsAllowed = kReadAndStat, .extra = &kHomeScope},
    {.identifier = "deny-write", .commandsDenied = kWrite},
};
// A row out of order stops the build rather than failing a test. An identifier that begins another
// one comes first, as allow-read does before allow-read-home.
static_assert(orderedByIdentifier(std::span<const PermissionDef>(kFilesPermissions)));

constexpr std::string_view kReader[] = {"allow-read", "deny-write", "allow-eject"};
// Together with the next table this forms a cycle: "loop" holds "again", which holds "files:loop".
// One link is bare and the other names its manifest, so both spellings must be recognised as the
// same set.
constexpr std::string_view kLoop[] = {"again"};
constexpr std::string_view kAgain[] = {"files:loop"};
constexpr PermissionSetDef kFilesSets[] = {
    {"again", "", kAgain},
    {"loop", "", kLoop},
    {"reader", "", kReader},
};
static_assert(orderedByIdentifier(std::span<const PermissionSetDef>(kFilesSets)));
// The bare name is looked up in this manifest, the other one in a second manifest. As that
// manifest's key contains a colon itself, "core:extra:default" has to split at its last colon.
constexpr std::string_view kFilesDefault[] = {"reader", "core:extra:default"};

constexpr PermissionDef kExtraPermissions[] = {
    {.identifier = "allow-ping", .commandsAllowed = kPing},
};
// Points back into "files", so allow-read is reached along two paths.
constexpr std::string_view kExtraDefault[] = {"allow-ping", "files:allow-read"};

ManifestMap sampleManifests() {
  ManifestMap manifests;
  manifests.emplace("files", PluginManifest{.defaultSet = PermissionSetDef{"default", "", kFilesDefault},
                                            .permissions = kFilesPermissions,
                                            .permissionSets = kFilesSets});
  manifests.emplace("core:extra", PluginManifest{.defaultSet = PermissionSetDef{"default", "", kExtraDefault},
                                                 .permissions = kExtraPermissions});
  return manifests;
}

// Leaves the local flag at its default, which grants to local pages. Tests that want remote pages
// add URL patterns themselves.
AppCapability sampleCapability(std::vector<std::string> permissions) {
  AppCapability capability;
  capability.windows = {"main", "tool-*"};
  capability.webviews = {"panel"};
  capability.permissions = std::move(permissions);
  return capability;
}

TEST(CapabilityExpansion, NestedSetsResolveBareMembersInTheirOwnManifest) {
  const ManifestMap manifests = sampleManifests();
  // The walk goes depth first: "reader" gives allow-read and deny-write, then core:extra:default
  // gives allow-ping and allow-read again. The bare names in "reader" must resolve in "files" and
  // "allow-ping" in "core:extra".
  auto reached = resolvePermissions({"files:default"}, manifests);
  ASSERT_TRUE(reached.ok()) << reached.error();
  std::vector<std::string> names;
  for (const ReachedPermission& permission : *reached) {
    names.push_back(std::string(permission.manifestKey) + ":" + std::string(permission.permission->identifier));
  }
  // allow-eject is limited to another platform; files:allow-read is reached twice, kept once.
  EXPECT_EQ(names, (std::vector<std::string>{"files:allow-read", "files:deny-write", "core:extra:allow-ping"}));
}

TEST(CapabilityExpansion, DeniesScopesAndPatternsFollowThePermissions) {
  // The scoped permission is listed twice on purpose; the repeat must add neither grants nor a
  // second scope.
  AppCapability capability = sampleCapability({"files:default", "files:allow-read-home", "files:allow-read-home"});
  capability.remoteUrls = {"https://*.example.com/*"};
  auto list = expandCapability(capability, sampleManifests());
  ASSERT_TRUE(list.ok()) << list.error();

  ASSERT_EQ(list->denied.size(), 1u);
  EXPECT_TRUE(list->denied.contains("plugin:files|write"));
  EXPECT_TRUE(list->allowed.contains("plugin:extra|ping"));
  EXPECT_FALSE(list->allowed.contains("plugin:files|eject"));

  // One grant per context: local first, then each remote URL pattern.
  const GrantList& ping = list->allowed.at("plugin:extra|ping");
  ASSERT_EQ(ping.size(), 2u);
  EXPECT_TRUE(ping[0].context.isLocal());
  ASSERT_NE(ping[1].context.urlPattern(), nullptr);
  EXPECT_EQ(ping[1].context.urlPattern()->text(), "https://*.example.com/*");
  EXPECT_EQ(patternTexts(ping[0].windows), (std::vector<std::string>{"main", "tool-*"}));
  EXPECT_EQ(patternTexts(ping[0].webviews), std::vector<std::string>{"panel"});

  // read is granted by a plain permission and by a scoped one: only the latter names a scope.
  const GrantList& read = list->allowed.at("plugin:files|read");
  // Two permissions times two contexts make four. Entries 0 and 1 come from allow-read, entries 2
  // and 3 from allow-read-home, each pair local first.
  ASSERT_EQ(read.size(), 4u);
  EXPECT_FALSE(read[0].scopeId.has_value());
  ASSERT_TRUE(read[2].scopeId.has_value());
  // Both commands of one permission share its scope, so they carry the same id.
  EXPECT_EQ(list->allowed.at("plugin:files|stat").front().scopeId, read[2].scopeId);
  ASSERT_EQ(list->commandScopes.size(), 1u);
  const ScopeValues& scope = list->commandScopes.at(*read[2].scopeId);
  EXPECT_EQ(scope.allow, (std::vector<Json>{Json{{"path", "$HOME/*"}}}));
  EXPECT_EQ(scope.deny, (std::vector<Json>{Json{{"path", "$HOME/.ssh/*"}}}));
  // The scoped permission names commands, so its values became a command scope. A global scope
  // comes from a permission without commands, as with the opener.
  EXPECT_TRUE(list->globalScopes.empty());
}

TEST(CapabilityExpansion, UnresolvableReferencesAndBadPatternsAreErrors) {
  struct Row {
    std::vector<std::string> permissions;
    std::vector<std::string> windows;
    std::string_view mentions;
  };
  // One bad reference fails the whole expansion, even after a good one, as "Files" does following
  // "files:allow-read". A bare "default" is an error at this level, since there is no enclosing
  // manifest to look in. The last row has valid permissions and fails on its unclosed bracket.
  const std::vector<Row> rows = {
      {{"nowhere:default"}, {"main"}, "nowhere"},    {{"files:allow-fly"}, {"main"}, "allow-fly"},
      {{"default"}, {"main"}, "names no manifest"},  {{"files:allow-read", "Files:allow-read"}, {"main"}, "Files"},
      {{"files:loop"}, {"main"}, "contains itself"}, {{"files:allow-read"}, {"[main"}, "[main"},
  };
  for (const Row& row : rows) {
    AppCapability capability = sampleCapability(row.permissions);
    capability.windows = row.windows;
    auto list = expandCapability(capability, sampleManifests());
    ASSERT_FALSE(list.ok()) << row.mentions;
    // Looks only for the telling fragment, so the rest of the message can be reworded.
    EXPECT_NE(list.error().find(row.mentions), std::string::npos) << list.error();
  }
}

TEST(CapabilityExpansion, WithoutAnyContextNoKeyAppears) {
  AppCapability capability = sampleCapability({"files:default"});
  // With no remote URLs either, there is no context left to grant in. That is not an error, and
  // the keys must be absent altogether, not present with empty grant lists.
  capability.local = false;
  auto list = expandCapability(capability, sampleManifests());
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_TRUE(list->allowed.empty());
  EXPECT_TRUE(list->denied.empty());
}

// The scope id serves as a tag here, letting the container tests tell grants apart.
CommandGrant grantWithScope(std::uint64_t id) {
  CommandGrant grant;
  grant.scopeId = id;
  return grant;
}

std::vector<std::uint64_t> scopeIds(const GrantList& grants) {
  std::vector<std::uint64_t> ids;
  for (const CommandGrant& grant : grants) {
    // The tests number their grants from 1, so a 0 in the result would reveal a grant that lost
    // its id.
    ids.push_back(grant.scopeId.value_or(0));
  }
  return ids;
}

TEST(GrantContainers, GrantListsKeepTheirOrderWhetherInlineOrOnTheHeap) {
  GrantList one;
  EXPECT_TRUE(one.empty());
  EXPECT_EQ(one.begin(), one.end());
  one.push_back(grantWithScope(1));
  // Copied before the list grows, so the two later grants must not show up in it.
  const GrantList copyOfOne = one;
  one.push_back(grantWithScope(2));
  one.push_back(grantWithScope(3));
  EXPECT_EQ(scopeIds(one), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(scopeIds(copyOfOne), std::vector<std::uint64_t>{1});
  EXPECT_EQ(one.front().scopeId, 1u);
  EXPECT_EQ(one[2].scopeId, 3u);

  // Both forms: three grants on the heap, one inline.
  for (const GrantList& source : {one, copyOfOne}) {
    GrantList from = source;
    const std::vector<std::uint64_t> expected = scopeIds(from);
    const GrantList to = std::move(from);
    EXPECT_EQ(scopeIds(to), expected);
    EXPECT_TRUE(from.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    GrantList assigned;
    // Gives the target a grant of its own, so the assignment has to replace contents and not
    // merely fill an empty list; id 9 must be gone afterwards.
    assigned.push_back(grantWithScope(9));
    assigned = GrantList(to);
    EXPECT_EQ(scopeIds(assigned), expected);
  }
}

TEST(GrantContainers, GrantMapsOrderKeysByBytesAndJoinRepeatedKeys) {
  auto entry = [](std::string key, std::vector<std::uint64_t> ids) {
    GrantList grants;
    for (std::uint64_t id : ids) {
      grants.push_back(grantWithScope(id));
    }
    return GrantMap::value_type{std::move(key), std::move(grants)};
  };
  std::vector<GrantMap::value_type> entries;
  entries.push_back(entry("plugin:b|x", {1}));
  entries.push_back(entry("plugin:a|y", {2}));
  entries.push_back(entry("plugin:b|x", {3, 4}));
  entries.push_back(entry("plugin:B|x", {5}));
  entries.push_back(entry("plugin:a|y", {6}));
  // The constructor takes unsorted entries with repeated keys. Grants under one key are joined in
  // the order of the entries: "plugin:b|x" gets 1 from the first and 3 and 4 from the third.
  GrantMap map(std::move(entries));

  std::vector<std::string> keys;
  for (const auto& [key, grants] : map) {
    keys.push_back(key);
  }
  // Byte order puts the capital B (0x42) before the small a (0x61), whatever the locale.
  EXPECT_EQ(keys, (std::vector<std::string>{"plugin:B|x", "plugin:a|y", "plugin:b|x"}));
  EXPECT_EQ(scopeIds(map.at("plugin:b|x")), (std::vector<std::uint64_t>{1, 3, 4}));
  EXPECT_EQ(scopeIds(map.at("plugin:a|y")), (std::vector<std::uint64_t>{2, 6}));

  // A new key has to be inserted in its sorted place, between "plugin:B|x" and "plugin:a|y". The
  // line after it uses an existing key and must append to that key's grants, so the size goes from
  // three to four.
  map["plugin:a|x"].push_back(grantWithScope(7));
  map["plugin:b|x"].push_back(grantWithScope(8));
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(std::next(map.begin())->first, "plugin:a|x");
  EXPECT_EQ(scopeIds(map.at("plugin:b|x")), (std::vector<std::uint64_t>{1, 3, 4, 8}));
  // A mere beginning of a stored key must not be found.
  EXPECT_FALSE(map.contains("plugin:b|"));
  EXPECT_EQ(map.find("plugin:c|x"), map.end());
  EXPECT_THROW(static_cast<void>(map.at("plugin:A|x")), std::out_of_range);
}

TEST(GrantContainers, PatternListCopiesShareUntilOneGrows) {
  PatternList windows{GlobPattern::compile("main").value()};
  const PatternList shared = windows;
  // The copy was made before this call and must stay at one pattern, even if both lists shared
  // storage until now.
  windows.push_back(GlobPattern::compile("tool-*").value());
  EXPECT_EQ(patternTexts(windows), (std::vector<std::string>{"main", "tool-*"}));
  EXPECT_EQ(patternTexts(shared), std::vector<std::string>{"main"});
  EXPECT_TRUE(windows.anyMatches("tool-1"));
  EXPECT_FALSE(shared.anyMatches("tool-1"));
  // An empty list matches nothing, not even an empty name, so a grant without webview patterns is
  // not open to every webview.
  EXPECT_FALSE(PatternList().anyMatches(""));
}

}  // namespace
}  // namespace ulmok::access
