#include "shell/bridge.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <exception>

#include "support/base64.hpp"
#include "support/url.hpp"

namespace ulmok::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// "plugin:<plugin>|<command>"; a plugin key without "|" names no command.
struct PluginKey {
  std::string_view plugin;
  std::optional<std::string_view> command;
};

std::optional<PluginKey> parsePluginKey(std::string_view key) {
  if (key.substr(0, kPluginPrefix.size()) != kPluginPrefix) return std::nullopt;
  const auto rest = key.substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginKey{rest, std::nullopt};
  return PluginKey{rest.substr(0, bar), rest.substr(bar + 1)};
}

bool isWebScheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

void logDroppedCall(std::string_view cmd, std::string_view receivedKey) {
  // The expected key is the secret that guards the bridge: never print it.
  const std::string line = "ulmok: dropped a call of " + Json(std::string(cmd)).dump() +
                           " with a wrong invocation key " + Json(std::string(receivedKey)).dump();
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

std::string localAssetOrigin(bool secure) {
#ifdef _WIN32
  return std::string(secure ? "https" : "http") + "://" + std::string(kLocalSchemeName) + ".localhost";
#else
  (void)secure;
  return std::string(kLocalSchemeName) + "://localhost";
#endif
}

std::string commandNotFound(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string pluginNotFound(std::string_view name) { return "plugin " + std::string(name) + " not found"; }

Result<InvokeMessage> decodeInvokeMessage(std::string_view messageText) {
  auto parsed = parseJsonBounded(messageText);
  if (!parsed) return Error{parsed.error()};
  Json& message = *parsed;
  if (!message.is_object()) return makeError("the bridge message is not an object");
  auto cmd = message.find("cmd");
  auto key = message.find("key");
  if (cmd == message.end() || !cmd->is_string()) return makeError("the bridge message has no command");
  if (key == message.end() || !key->is_string()) return makeError("the bridge message has no invocation key");
  InvokeMessage out;
  out.cmd = cmd->get<std::string>();
  out.key = key->get<std::string>();
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string()) return makeError("the bridge message's bytes are not base64 text");
    auto decoded = base64Decode(bytes->get_ref<const std::string&>());
    if (!decoded) return makeError("the bridge message's bytes are not base64 text");
    out.payload = std::move(*decoded);
  } else if (auto payload = message.find("payload"); payload != message.end()) {
    out.payload = std::move(*payload);
  } else {
    out.payload = Json::object();
  }
  return out;
}

Bridge::Bridge(const access::AccessAuthority& authority, const ServiceRegistry& services,
               CommandTable commands, std::string invocationKey,
               std::vector<std::string> schemeHandlers, std::string baseOrigin)
    : authority_(authority),
      services_(services),
      commands_(std::move(commands)),
      invocationKey_(std::move(invocationKey)),
      schemeHandlers_(std::move(schemeHandlers)),
      baseOrigin_(std::move(baseOrigin)) {}

access::CallOrigin Bridge::classifyOrigin(std::string_view pageUrl) const {
  auto remote = access::CallOrigin::remote(std::string(pageUrl));
  auto url = parseUrl(pageUrl);
  if (!url) return remote;
  if (url->hasAuthority && url->origin() == baseOrigin_) return access::CallOrigin::local();
  if (!kEngineServesLocalhostHosts || !isWebScheme(url->scheme)) return remote;
  const std::string_view host = url->host;
  constexpr std::string_view kSuffix = ".localhost";
  if (host.size() <= kSuffix.size() || host.substr(host.size() - kSuffix.size()) != kSuffix) return remote;
  const std::string_view name = host.substr(0, host.size() - kSuffix.size());
  if (name == kLocalSchemeName) return access::CallOrigin::local();
  for (const auto& handler : schemeHandlers_) {
    if (name == handler) return access::CallOrigin::local();
  }
  return remote;
}

void Bridge::handle(InvokeMessage message, const CallerInfo& caller, const Responder& responder) const {
  if (message.key != invocationKey_) {
    logDroppedCall(message.cmd, message.key);
    responder.drop();
    return;
  }
  try {
    auto origin = classifyOrigin(caller.url);
    auto decision = authority_.decide(message.cmd, caller.windowLabel, caller.webviewLabel, origin);
    if (decision.verdict == access::Decision::Refused) {
      responder.reject(decision.refusal);
      return;
    }
    // The command's own name: the part after "|" of a plugin key, else the key.
    std::string command = message.cmd;
    if (auto plugin = parsePluginKey(message.cmd)) command = std::string(plugin->command.value_or(""));
    dispatch(Call(std::move(message.cmd), std::move(command), std::move(message.payload), caller,
                  std::move(origin), std::move(decision.grants), authority_, responder));
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject("the command failed");
  }
}

void Bridge::dispatch(Call call) const {
  const auto plugin = parsePluginKey(call.key());
  if (!plugin) {
    if (!commands_ || !commands_(call)) call.reject(commandNotFound(call.key()));
    return;
  }
  Service* service = services_.find(plugin->plugin);
  if (service == nullptr) {
    call.reject(pluginNotFound(plugin->plugin));
    return;
  }
  const auto handled = service->commands();
  if (!plugin->command ||
      std::find(handled.begin(), handled.end(), *plugin->command) == handled.end()) {
    call.reject(commandNotFound(call.command()));
    return;
  }
  const Responder responder = call.responder();
  try {
    service->invoke(std::move(call));
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject("the command failed");
  }
}

}  // namespace ulmok::shell
