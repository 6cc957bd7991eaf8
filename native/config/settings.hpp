// The application's compiled-in configuration: identity, the one window,
// page security, installer and plugin settings. Plain immutable records.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/json.hpp"
#include "support/semver.hpp"
#include "support/url.hpp"

namespace ulmok::config {

// Where a window's browser view starts.
struct ExternalAddress {
  Url url;
};  // http or https, from the network
struct AssetPath {
  std::string path;
};  // under the local asset origin
struct CustomProtocolAddress {
  Url url;
};  // any other scheme, through its handler
using StartAddress = std::variant<ExternalAddress, AssetPath, CustomProtocolAddress>;

// Text that parses as an absolute http(s) URL is external, any other absolute
// URL a custom-protocol address, anything else an asset path.
StartAddress classifyStartAddress(std::string_view text);
std::string startAddressText(const StartAddress& address);

enum class TitleBarMode { Standard, Transparent, Overlay };
enum class ColourTheme { Light, Dark };
enum class ScrollBarLook { Default, FluentOverlay };
enum class ThrottlingPolicy { Disabled, Suspend, Throttle };

struct KeepOnMonitorMargin {
  std::uint32_t width;
  std::uint32_t height;
};
using KeepOnMonitor = std::variant<bool, KeepOnMonitorMargin>;

struct Rgba {
  std::uint8_t r, g, b, a;
};

struct WindowDefinition {
  // Identity and start address.
  std::string windowLabel;
  bool createAtStart = true;
  StartAddress startAddress;
  std::string titleText;

  // Geometry, in logical pixels.
  double initialWidth = 800.0;
  double initialHeight = 600.0;
  std::optional<double> minimumWidth;
  std::optional<double> minimumHeight;
  std::optional<double> maximumWidth;
  std::optional<double> maximumHeight;
  std::optional<double> initialLeft;
  std::optional<double> initialTop;
  bool centreOnScreen = false;
  std::optional<KeepOnMonitor> keepOnMonitor;

  // Window behaviour.
  bool userResizable = true;
  bool canMaximize = true;
  bool canMinimize = true;
  bool canClose = true;
  bool nativeFrame = true;
  TitleBarMode titleBarMode = TitleBarMode::Standard;
  bool shownAtStart = true;
  bool focusAtStart = true;
  bool canTakeFocus = true;
  bool startMaximized = false;
  bool startFullscreen = false;
  bool transparentSurface = false;
  std::optional<Rgba> backgroundFill;
  bool dropShadow = true;
  bool stayOnTop = false;
  bool stayAtBottom = false;
  bool onEveryDesktop = false;
  bool captureProtected = false;
  bool hiddenFromTaskbar = false;
  std::optional<ColourTheme> colourTheme;
  std::optional<std::string> parentWindow;
  std::optional<std::string> customWindowClass;

  // Browser-view options.
  bool shellHandlesFileDrops = true;
  bool zoomShortcuts = false;
  bool privateBrowsing = false;
  bool scriptsDisabled = false;
  bool browserExtensions = false;
  bool formAutofill = true;
  bool linkPreview = true;
  ScrollBarLook scrollBarLook = ScrollBarLook::Default;
  bool secureLocalScheme = false;
  std::optional<std::string> customUserAgent;
  std::optional<Url> proxyAddress;
  std::optional<std::string> extraBrowserArguments;
  std::optional<std::string> browserDataFolder;
  std::optional<bool> developerTools;
  std::optional<ThrottlingPolicy> backgroundThrottlingPolicy;
};

enum class BridgePattern { Direct, Isolated };

struct PageSecuritySettings {
  std::optional<std::string> contentSecurityPolicy;
  std::optional<std::string> developmentContentSecurityPolicy;
  std::vector<std::pair<std::string, std::string>> extraResponseHeaders;
  bool freezePrototype = false;
  bool keepAssetPolicies = false;
  bool localFileProtocol = false;
  std::vector<std::string> localFileProtocolPaths;
  BridgePattern bridgePattern = BridgePattern::Direct;
  std::vector<Json> inlineCapabilities;
};

struct InstallerSettings {
  std::vector<std::string> icons;
};

struct ApplicationSettings {
  std::optional<std::string> productName;
  std::optional<std::string> versionText;
  std::string identifier;
  std::vector<WindowDefinition> windows;
  PageSecuritySettings pageSecurity;
  bool trayIcon = false;  // no tray-icon settings
  bool publicScriptGlobal = false;
  std::string frontEndSource;
  InstallerSettings installer;
  std::map<std::string, Json> pluginSettings;
};

struct PackageIdentity {
  std::string displayName;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string packageName;
};

// The name the bridge tells pages for a pattern.
std::string_view bridgePatternName(BridgePattern pattern);

}  // namespace ulmok::config
