/*
 * Turns the command tables of the shell's groups into permission manifests and defines the
 * capability of the main window. Whether a command is granted by default is read from its table
 * entry, so that choice is changed in the group's table. The capability names only two permission
 * sets, and the lists here connect those sets to the individual groups.
 */
#include "app/lib/product.hpp"

#include "opener/opener_group.hpp"
#include "shell/builtin/app_group.hpp"
#include "shell/builtin/event_group.hpp"
#include "shell/builtin/image_group.hpp"
#include "shell/builtin/menu_group.hpp"
#include "shell/builtin/path_group.hpp"
#include "shell/builtin/window_group.hpp"

namespace ulmok::app {
namespace {

// The tray's manifest declares these; the shell has no tray group, so a call
// is answered "plugin tray not found".
constexpr shell::CommandEntry<shell::NotCarriedOut> kTrayCommands[] = {
    {"new", {}, shell::Grant::ByDefault},
    {"get_by_id", {}, shell::Grant::ByDefault},
    {"remove_by_id", {}, shell::Grant::ByDefault},
    {"set_icon", {}, shell::Grant::ByDefault},
    {"set_menu", {}, shell::Grant::ByDefault},
    {"set_tooltip", {}, shell::Grant::ByDefault},
    {"set_title", {}, shell::Grant::ByDefault},
    {"set_visible", {}, shell::Grant::ByDefault},
    {"set_temp_dir_path", {}, shell::Grant::ByDefault},
    {"set_icon_as_template", {}, shell::Grant::ByDefault},
    {"set_icon_with_as_template", {}, shell::Grant::ByDefault},
    {"set_show_menu_on_left_click", {}, shell::Grant::ByDefault},
};

// One entry for each "core:" group in productGroups. A new core group has to be added in both
// places, or "core:default" will not include it.
constexpr std::string_view kCoreDefaults[] = {
    "core:path:default",  "core:event:default",     "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default",   "core:tray:default",
};

// Scope entries are kept as the texts of their JSON values.
constexpr std::string_view kOpenerDefaultUrls[] = {
    R"({"url": "mailto:*"})",
    R"({"url": "tel:*"})",
    R"({"url": "http://*"})",
    R"({"url": "https://*"})",
};
// The definition below keeps this object's address, so it has to have static storage.
constexpr access::PermissionDetails kOpenerDefaultUrlsScope{.scopeAllow = kOpenerDefaultUrls};
constexpr access::PermissionDef kOpenerScopeOnly[] = {
    {.identifier = "allow-default-urls", .extra = &kOpenerDefaultUrlsScope},
};
// Must match the identifier above. It adds the URL patterns to the opener's defaults, next to the
// commands its table grants.
constexpr std::string_view kOpenerOtherDefaults[] = {"allow-default-urls"};

// Reads only the name and grant of an entry and never its action, so tables with different action
// types, kTrayCommands among them, go through the same code. An entry marked ByDefault yields
// true, any other grant false.
template <class Action, std::size_t N>
access::GroupPermissions group(std::string_view manifestKey, const shell::CommandEntry<Action> (&table)[N]) {
  access::GroupPermissions permissions{.manifestKey = manifestKey};
  permissions.commands.reserve(N);
  for (const auto& entry : table) {
    permissions.commands.push_back({entry.name, entry.grant == shell::Grant::ByDefault});
  }
  return permissions;
}

std::vector<access::GroupPermissions> productGroups() {
  std::vector<access::GroupPermissions> groups;
  // Has no commands of its own; it only gathers the defaults of the nine core groups that follow.
  groups.push_back({.manifestKey = "core", .otherDefaults = kCoreDefaults});
  groups.push_back(group("core:app", shell::AppGroup::kCommands));
  groups.push_back(group("core:event", shell::EventGroup::kCommands));
  groups.push_back(group("core:image", shell::ImageGroup::kCommands));
  groups.push_back(group("core:menu", shell::MenuGroup::kCommands));
  groups.push_back(group("core:path", shell::PathGroup::kCommands));
  groups.push_back(group("core:resources", shell::ResourcesGroup::kCommands));
  groups.push_back(group("core:tray", kTrayCommands));
  groups.push_back(group("core:webview", shell::WebviewGroup::kCommands));
  groups.push_back(group("core:window", shell::WindowGroup::kCommands));
  // Held in a variable because the table gives only the commands; the scope permission is attached
  // before the move.
  auto opener = group("opener", opener::OpenerGroup::kCommands);
  opener.scopeOnly = kOpenerScopeOnly;
  opener.otherDefaults = kOpenerOtherDefaults;
  groups.push_back(std::move(opener));
  return groups;
}

}  // namespace

access::ManifestMap buildManifests() {
  // Initialisation of a local static runs once even if threads call this together. Later calls
  // skip productGroups and hand out the manifests already derived.
  static const access::DerivedManifests derived(productGroups());
  return derived.manifests();
}

access::AppCapability applicationCapability() {
  access::AppCapability capability;
  capability.identifier = "main-window";
  capability.description = "What the pages of the main window may call";
  // The same label as windowLabel in the compiled window definition; renaming the window means
  // changing both.
  capability.windows = {"main"};
  capability.local = true;
  // "core:default" leads to kCoreDefaults and from there to each core group's own default set.
  capability.permissions = {"core:default", "opener:default"};
  return capability;
}

}  // namespace ulmok::app
