/*
 * Writes the configuration records as JSON objects whose keys keep the order in which they are set
 * here. An unset optional appears as null instead of being left out, so the keys of a window or
 * settings object do not depend on its values. Enumerations become words and URLs become text. The
 * settings list their windows by label alone, and windowToJson gives the details of one window.
 */
#include "config/to_json.hpp"

namespace ulmok::config {
namespace {

// Suits types that JSON can hold directly. Colours, URLs and enumerations are converted by hand in
// windowToJson; an enumeration passed here would by default come out as its number.
template <class T>
OrderedJson opt(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

OrderedJson startAddressJson(const StartAddress& address) {
  // The last case is not tested for, so a new alternative in StartAddress would be reported as
  // "customProtocol" until it gets its own branch.
  const char* kind = std::holds_alternative<ExternalAddress>(address) ? "external"
                     : std::holds_alternative<AssetPath>(address)     ? "asset"
                                                                      : "customProtocol";
  // A list of pairs that each begin with a string becomes an object: the asset path "index.html"
  // gives kind "asset" and address "index.html".
  return OrderedJson{{"kind", kind}, {"address", startAddressText(address)}};
}

const char* name(TitleBarMode m) {
  switch (m) {
    case TitleBarMode::Standard:
      return "standard";
    case TitleBarMode::Transparent:
      return "transparent";
    case TitleBarMode::Overlay:
      return "overlay";
  }
  // Reached only by a value outside the enumeration. Having no default case lets a compiler warn
  // when a new mode is not handled.
  return "standard";
}

}  // namespace

OrderedJson windowToJson(const WindowDefinition& w) {
  // Starts as null and turns into an object at the first key. The keys repeat the field names in
  // the record's order; a field added to WindowDefinition appears only once it gets a line here.
  OrderedJson j;
  j["windowLabel"] = w.windowLabel;
  j["createAtStart"] = w.createAtStart;
  j["startAddress"] = startAddressJson(w.startAddress);
  j["titleText"] = w.titleText;
  j["initialWidth"] = w.initialWidth;
  j["initialHeight"] = w.initialHeight;
  j["minimumWidth"] = opt(w.minimumWidth);
  j["minimumHeight"] = opt(w.minimumHeight);
  j["maximumWidth"] = opt(w.maximumWidth);
  j["maximumHeight"] = opt(w.maximumHeight);
  j["initialLeft"] = opt(w.initialLeft);
  j["initialTop"] = opt(w.initialTop);
  j["centreOnScreen"] = w.centreOnScreen;
  // Set first so that the key exists and holds its place even when the option is unset. The value
  // takes one of three shapes: null, a boolean, or an object with width and height.
  j["keepOnMonitor"] = nullptr;
  if (w.keepOnMonitor) {
    // An explicit false is written as false, which keeps it distinct from null for unset.
    if (const bool* on = std::get_if<bool>(&*w.keepOnMonitor)) {
      j["keepOnMonitor"] = *on;
    } else {
      const auto& m = std::get<KeepOnMonitorMargin>(*w.keepOnMonitor);
      j["keepOnMonitor"] = OrderedJson{{"width", m.width}, {"height", m.height}};
    }
  }
  j["userResizable"] = w.userResizable;
  j["canMaximize"] = w.canMaximize;
  j["canMinimize"] = w.canMinimize;
  j["canClose"] = w.canClose;
  j["nativeFrame"] = w.nativeFrame;
  j["titleBarMode"] = name(w.titleBarMode);
  j["shownAtStart"] = w.shownAtStart;
  j["focusAtStart"] = w.focusAtStart;
  j["canTakeFocus"] = w.canTakeFocus;
  j["startMaximized"] = w.startMaximized;
  j["startFullscreen"] = w.startFullscreen;
  j["transparentSurface"] = w.transparentSurface;
  // Four plain numbers make an array in the order red, green, blue, alpha: opaque red is [255, 0,
  // 0, 255].
  j["backgroundFill"] =
      w.backgroundFill ? OrderedJson{w.backgroundFill->r, w.backgroundFill->g, w.backgroundFill->b, w.backgroundFill->a}
                       : OrderedJson(nullptr);
  j["dropShadow"] = w.dropShadow;
  j["stayOnTop"] = w.stayOnTop;
  j["stayAtBottom"] = w.stayAtBottom;
  j["onEveryDesktop"] = w.onEveryDesktop;
  j["captureProtected"] = w.captureProtected;
  j["hiddenFromTaskbar"] = w.hiddenFromTaskbar;
  // Null stands for no fixed theme, in which case the window follows the system.
  j["colourTheme"] =
      w.colourTheme ? OrderedJson(*w.colourTheme == ColourTheme::Light ? "light" : "dark") : OrderedJson(nullptr);
  j["parentWindow"] = opt(w.parentWindow);
  j["customWindowClass"] = opt(w.customWindowClass);
  j["shellHandlesFileDrops"] = w.shellHandlesFileDrops;
  j["zoomShortcuts"] = w.zoomShortcuts;
  j["privateBrowsing"] = w.privateBrowsing;
  j["scriptsDisabled"] = w.scriptsDisabled;
  j["browserExtensions"] = w.browserExtensions;
  j["formAutofill"] = w.formAutofill;
  j["linkPreview"] = w.linkPreview;
  // Tests for one of two values, so a third look would need a case of its own here.
  j["scrollBarLook"] = w.scrollBarLook == ScrollBarLook::Default ? "default" : "fluentOverlay";
  j["secureLocalScheme"] = w.secureLocalScheme;
  j["customUserAgent"] = opt(w.customUserAgent);
  j["proxyAddress"] = w.proxyAddress ? OrderedJson(w.proxyAddress->text()) : OrderedJson(nullptr);
  j["extraBrowserArguments"] = opt(w.extraBrowserArguments);
  j["browserDataFolder"] = opt(w.browserDataFolder);
  j["developerTools"] = opt(w.developerTools);
  j["backgroundThrottlingPolicy"] = nullptr;
  if (w.backgroundThrottlingPolicy) {
    static constexpr const char* kNames[] = {"disabled", "suspend", "throttle"};
    // Uses the enumerator as an index, so kNames must keep the order and length of
    // ThrottlingPolicy: Throttle is 2 and gives "throttle".
    j["backgroundThrottlingPolicy"] = kNames[static_cast<int>(*w.backgroundThrottlingPolicy)];
  }
  return j;
}

OrderedJson settingsToJson(const ApplicationSettings& s) {
  OrderedJson j;
  j["productName"] = opt(s.productName);
  j["version"] = opt(s.versionText);
  j["identifier"] = s.identifier;
  OrderedJson windows = OrderedJson::array();
  for (const auto& w : s.windows) windows.push_back(w.windowLabel);
  j["windows"] = windows;
  const auto& p = s.pageSecurity;
  OrderedJson headers = OrderedJson::array();
  // As `headers` is already an array, the braced pair is appended as a two-element array, which
  // keeps the order of the headers and any repeated names.
  for (const auto& [k, v] : p.extraResponseHeaders) headers.push_back({k, v});
  j["pageSecurity"] = {
      {"contentSecurityPolicy", opt(p.contentSecurityPolicy)},
      {"developmentContentSecurityPolicy", opt(p.developmentContentSecurityPolicy)},
      {"extraResponseHeaders", headers},
      {"freezePrototype", p.freezePrototype},
      {"keepAssetPolicies", p.keepAssetPolicies},
      {"localFileProtocol", {{"enabled", p.localFileProtocol}, {"paths", p.localFileProtocolPaths}}},
      {"bridgePattern", bridgePatternName(p.bridgePattern)},
      {"inlineCapabilities", OrderedJson::array()},
  };
  j["trayIcon"] = nullptr;
  j["publicScriptGlobal"] = s.publicScriptGlobal;
  j["frontEndSource"] = s.frontEndSource;
  // The outer braces matter: they make an object with one key, where a single pair would become a
  // two-element array.
  j["installer"] = {{"icons", s.installer.icons}};
  // Created as an object so that a record without plugin settings gives {} and not null.
  OrderedJson plugins = OrderedJson::object();
  // Json and OrderedJson are separate types; writing the value as text and parsing it again
  // carries it from one to the other.
  for (const auto& [k, v] : s.pluginSettings) plugins[k] = OrderedJson::parse(v.dump());
  j["pluginSettings"] = plugins;
  return j;
}

// Gives the version both as text and in parts, so a reader need not parse it: 0.1.0 has major 0,
// minor 1 and patch 0.
OrderedJson identityToJson(const PackageIdentity& id) {
  return OrderedJson{{"displayName", id.displayName},
                     {"version", id.version.text()},
                     {"versionParts",
                      {{"major", id.version.major},
                       {"minor", id.version.minor},
                       {"patch", id.version.patch},
                       {"preRelease", id.version.preRelease},
                       {"buildMetadata", id.version.buildMetadata}}},
                     {"authors", id.authors},
                     {"description", id.description},
                     {"packageName", id.packageName}};
}

}  // namespace ulmok::config
