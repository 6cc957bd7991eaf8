#include "shell/app.hpp"

#include <random>
#include <set>

#include "kBridgeScript.hpp"
#include "shell/builtin/app_service.hpp"
#include "shell/builtin/event_service.hpp"
#include "shell/builtin/image_service.hpp"
#include "shell/builtin/menu_service.hpp"
#include "shell/builtin/path_service.hpp"
#include "shell/builtin/window_service.hpp"
#include "shell/channel_service.hpp"
#include "support/json.hpp"
#include "support/text.hpp"

namespace ulmok::shell {
namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

std::string jsString(std::string_view text) {
  std::string literal;
  appendJsonString(literal, text);
  return literal;
}

// Number of threads for asynchronous commands: small, they mostly wait on
// the operating system.
constexpr std::size_t kPoolThreads = 2;

}  // namespace

std::string generateInvocationKey() {
#ifdef _WIN32
  std::random_device source("rand_s");
#else
  std::random_device source("getentropy");
#endif
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t word = source();
    for (int nibble = 0; nibble < 8; ++nibble) key += kHex[(word >> (nibble * 4)) & 0xF];
  }
  return key;
}

App::App(ApplicationContext context, CommandTable commands, std::vector<std::unique_ptr<Service>> services)
    : context_(std::move(context)), invocationKey_(generateInvocationKey()), pool_(kPoolThreads) {
  // A page's listeners and resources go with it.
  platform_.onPageGone([this](const std::string& webview) {
    events_.dropPage(webview);
    resources_.dropPage(webview);
  });
  for (auto& service : services) {
    // Duplicates were rejected by the builder.
    (void)services_.add(std::move(service));
  }
  std::vector<std::string> secureWindows;
  for (const auto& window : context_.settings.windows) {
    if (window.secureLocalScheme) secureWindows.push_back(window.windowLabel);
  }
  bridge_ = std::make_unique<Bridge>(*context_.authority, services_, std::move(commands), invocationKey_,
                                     std::vector<std::string>{std::string(kLocalSchemeName)}, localAssetOrigin(false),
                                     std::move(secureWindows));
}

App::~App() = default;

Result<void> App::initializeServices() {
  for (const auto& service : services_.all()) {
    const auto& settings = context_.settings.pluginSettings;
    auto entry = settings.find(std::string(service->name()));
    auto result = service->initialize(entry == settings.end() ? nullptr : &entry->second, *this);
    if (!result) {
      return makeError(concat({"the service ", service->name(), " failed to initialise: ", result.error()}));
    }
  }
  return {};
}

std::vector<PageScript> App::pageScripts(std::string_view transport, std::string_view windowLabel,
                                         std::string_view webviewLabel) const {
  std::string bridge(kBridgeScript);
  replaceAll(bridge, "@KEY@", jsString(invocationKey_));
  replaceAll(bridge, "@WINDOW_LABEL@", jsString(windowLabel));
  replaceAll(bridge, "@WEBVIEW_LABEL@", jsString(webviewLabel));
  replaceAll(bridge, "@PATTERN@", jsString(config::bridgePatternName(context_.settings.pageSecurity.bridgePattern)));
  replaceAll(bridge, "@TRANSPORT@", transport);
  std::vector<PageScript> scripts{PageScript{std::move(bridge), true}};
  for (const auto& service : services_.all()) {
    for (auto& script : service->pageScripts()) scripts.push_back(std::move(script));
  }
  return scripts;
}

content::AssetResponse App::serveAsset(std::string_view method, std::string_view requestUrl,
                                       std::string_view windowOrigin) const {
  const auto& security = context_.settings.pageSecurity;
  return content::assembleAssetResponse(context_.assets, requestUrl, windowOrigin, security.extraResponseHeaders,
                                        security.contentSecurityPolicy, method);
}

std::string App::windowOriginFor(const config::WindowDefinition& window) const {
  std::string address = config::startAddressText(window.startAddress);
  if (std::holds_alternative<config::AssetPath>(window.startAddress)) {
    address = concat({localAssetOrigin(window.secureLocalScheme), "/"});
  }
  return content::windowOriginFor(address, kLocalSchemeName, window.secureLocalScheme, kEngineServesLocalhostHosts);
}

int App::run(Backend& backend) { return backend.run(*this); }

Builder::Builder() = default;

Builder& Builder::addService(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}

Builder& Builder::setCommandTable(CommandTable table) {
  commands_ = std::move(table);
  return *this;
}

Result<std::unique_ptr<App>> Builder::build(ApplicationContext context) {
  if (!context.authority) return makeError("the application context has no access authority");
  // Built-in command groups follow the application's own services.
  services_.push_back(std::make_unique<PathService>());
  services_.push_back(std::make_unique<EventService>());
  services_.push_back(std::make_unique<WindowService>());
  services_.push_back(std::make_unique<WebviewService>());
  services_.push_back(std::make_unique<AppService>());
  services_.push_back(std::make_unique<ResourcesService>());
  services_.push_back(std::make_unique<ImageService>());
  services_.push_back(std::make_unique<MenuService>());
  services_.push_back(std::make_unique<ChannelService>());
  std::set<std::string_view> names;
  for (const auto& service : services_) {
    if (!names.insert(service->name()).second) {
      return makeError(concat({"a service named ", service->name(), " is registered twice"}));
    }
  }
  auto app = std::make_unique<App>(std::move(context), std::move(commands_), std::move(services_));
  services_.clear();
  if (auto init = app->initializeServices(); !init) return init.failure();
  return app;
}

}  // namespace ulmok::shell
