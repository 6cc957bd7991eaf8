#include "access/product.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ulmok::access {
namespace {

struct PluginTable {
  std::string_view manifestKey;
  Names defaultSet;
  // Each command gives allow-<command> and deny-<command>.
  Names commands;
  // Permissions of the plugin that name no command.
  std::span<const PermissionDef> scopeOnly;
};

constexpr std::string_view kCoreDefault[] = {
    "core:path:default",  "core:event:default",     "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default",   "core:tray:default",
};

constexpr std::string_view kAppCommands[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "shell_version",
    "supports_multiple_windows",
    "version",
};
constexpr std::string_view kAppDefault[] = {
    "allow-version",         "allow-name",
    "allow-shell-version",   "allow-identifier",
    "allow-bundle-type",     "allow-register-listener",
    "allow-remove-listener", "allow-supports-multiple-windows",
};

constexpr std::string_view kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view kEventDefault[] = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

constexpr std::string_view kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kImageDefault[] = {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                              "allow-size"};

constexpr std::string_view kMenuCommands[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
constexpr std::string_view kMenuDefault[] = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};

constexpr std::string_view kPathCommands[] = {"basename", "dirname",   "extname", "is_absolute",
                                              "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::string_view kPathDefault[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute",
};

constexpr std::string_view kResourcesCommands[] = {"close"};
constexpr std::string_view kResourcesDefault[] = {"allow-close"};

constexpr std::string_view kTrayCommands[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
constexpr std::string_view kTrayDefault[] = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-as-template",
    "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click",
};

constexpr std::string_view kWebviewCommands[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
constexpr std::string_view kWebviewDefault[] = {
    "allow-get-all-webviews",
    "allow-webview-position",
    "allow-webview-size",
    "allow-internal-toggle-devtools",
};

constexpr std::string_view kWindowCommands[] = {
    "activity_name",
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "scene_identifier",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
constexpr std::string_view kWindowDefault[] = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-activity-name",
    "allow-scene-identifier",   "allow-internal-toggle-maximize",
};

constexpr std::string_view kOpenerCommands[] = {"open_path", "open_url", "reveal_item_in_dir"};
constexpr std::string_view kOpenerDefault[] = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};
// Scope entries are kept as the texts of their JSON values.
constexpr std::string_view kOpenerDefaultUrls[] = {
    R"({"url": "mailto:*"})",
    R"({"url": "tel:*"})",
    R"({"url": "http://*"})",
    R"({"url": "https://*"})",
};
constexpr PermissionDetails kOpenerDefaultUrlsScope{.scopeAllow = kOpenerDefaultUrls};
constexpr PermissionDef kOpenerScopeOnly[] = {
    {.identifier = "allow-default-urls", .extra = &kOpenerDefaultUrlsScope},
};

constexpr PluginTable kPlugins[] = {
    {"core", kCoreDefault, {}, {}},
    {"core:app", kAppDefault, kAppCommands, {}},
    {"core:event", kEventDefault, kEventCommands, {}},
    {"core:image", kImageDefault, kImageCommands, {}},
    {"core:menu", kMenuDefault, kMenuCommands, {}},
    {"core:path", kPathDefault, kPathCommands, {}},
    {"core:resources", kResourcesDefault, kResourcesCommands, {}},
    {"core:tray", kTrayDefault, kTrayCommands, {}},
    {"core:webview", kWebviewDefault, kWebviewCommands, {}},
    {"core:window", kWindowDefault, kWindowCommands, {}},
    {"opener", kOpenerDefault, kOpenerCommands, kOpenerScopeOnly},
};

// Whether two texts are alike once each "_" is read as "-".
constexpr bool spelledAlike(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return hyphenated(x) == hyphenated(y); });
}

// Whether every identifier a plugin's table gives is its own: two commands spelled
// alike but for "_" and "-", or a scope-only permission spelled like a command's,
// would share one.
constexpr bool identifiersDistinct(const PluginTable& table) {
  for (std::size_t i = 0; i < table.commands.size(); ++i) {
    for (std::size_t j = i + 1; j < table.commands.size(); ++j) {
      if (spelledAlike(table.commands[i], table.commands[j])) return false;
    }
    for (const PermissionDef& permission : table.scopeOnly) {
      for (std::string_view prefix : {kAllowPrefix, kDenyPrefix}) {
        const std::string_view id = permission.identifier;
        if (id.starts_with(prefix) && spelledAlike(id.substr(prefix.size()), table.commands[i])) return false;
      }
    }
  }
  return orderedByIdentifier(table.scopeOnly);
}

static_assert(std::all_of(std::begin(kPlugins), std::end(kPlugins), identifiersDistinct),
              "a plugin's permission identifiers must be distinct");

// Every plugin's permissions, derived from its table on first use and kept for the
// life of the program (manifests view them): all identifiers in one text, each
// plugin's permissions in identifier order.
class DerivedPermissions {
 public:
  DerivedPermissions() {
    std::size_t textSize = 0;
    std::size_t count = 0;
    for (const PluginTable& table : kPlugins) {
      for (std::string_view command : table.commands) {
        textSize += identifierLength(kAllowPrefix, command) + identifierLength(kDenyPrefix, command);
      }
      count += table.commands.size() * 2 + table.scopeOnly.size();
    }
    // Sized once: the identifiers view the text and the spans the permissions.
    text_.resize(textSize);
    permissions_.resize(count);
    char* text = text_.data();
    PermissionDef* out = permissions_.data();
    for (std::size_t plugin = 0; plugin < std::size(kPlugins); ++plugin) {
      const PluginTable& table = kPlugins[plugin];
      PermissionDef* const first = out;
      for (const std::string_view& command : table.commands) {
        const Names one(&command, 1);
        *out++ = {.identifier = spell(kAllowPrefix, command, text), .commandsAllowed = one};
        *out++ = {.identifier = spell(kDenyPrefix, command, text), .commandsDenied = one};
      }
      out = std::copy(table.scopeOnly.begin(), table.scopeOnly.end(), out);
      std::sort(first, out, [](const PermissionDef& a, const PermissionDef& b) { return a.identifier < b.identifier; });
      byPlugin_[plugin] = std::span<const PermissionDef>(first, out);
    }
  }

  std::span<const PermissionDef> of(std::size_t plugin) const { return byPlugin_[plugin]; }

 private:
  static std::string_view spell(std::string_view prefix, std::string_view command, char*& text) {
    char* const start = text;
    text = spellIdentifier(prefix, command, text);
    return {start, text};
  }

  std::string text_;
  std::vector<PermissionDef> permissions_;
  std::array<std::span<const PermissionDef>, std::size(kPlugins)> byPlugin_;
};

}  // namespace

ManifestMap buildManifests() {
  static const DerivedPermissions derived;
  ManifestMap manifests;
  for (std::size_t plugin = 0; plugin < std::size(kPlugins); ++plugin) {
    const PluginTable& table = kPlugins[plugin];
    manifests.emplace_hint(manifests.end(), table.manifestKey,
                           PluginManifest{.defaultSet = PermissionSetDef{"default", "", table.defaultSet},
                                          .permissions = derived.of(plugin)});
  }
  return manifests;
}

AppCapability applicationCapability() {
  AppCapability capability;
  capability.identifier = "main-window";
  capability.description = "What the pages of the main window may call";
  capability.windows = {"main"};
  capability.local = true;
  capability.permissions = {"core:default", "opener:default"};
  return capability;
}

}  // namespace ulmok::access
