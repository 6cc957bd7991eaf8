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

Result<InvokeMessage> decodeInvokeMessageGenerally(std::string_view messageText) {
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

namespace {

bool take(std::string_view& rest, std::string_view literal) {
  if (rest.substr(0, literal.size()) != literal) return false;
  rest.remove_prefix(literal.size());
  return true;
}

// A JSON number as the page writes an id: digits, no leading zero.
bool takeId(std::string_view& rest) {
  std::size_t end = 0;
  while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
  if (end == 0 || (rest[0] == '0' && end > 1)) return false;
  rest.remove_prefix(end);
  return true;
}

// A JSON string of printable ASCII with nothing escaped: its text is the
// string's value.
std::optional<std::string_view> takePlainString(std::string_view& rest, bool (*allowed)(char)) {
  if (rest.empty() || rest.front() != '"') return std::nullopt;
  std::size_t end = 1;
  while (end < rest.size() && rest[end] != '"') {
    if (!allowed(rest[end])) return std::nullopt;
    ++end;
  }
  if (end == rest.size()) return std::nullopt;
  const auto value = rest.substr(1, end - 1);
  rest.remove_prefix(end + 1);
  return value;
}

bool printableUnescaped(char c) { return c >= 0x20 && c < 0x7f && c != '\\'; }

bool base64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

// {"id":<n>,"cmd":"<text>","key":"<text>","payload":<JSON>} or the same with
// "bytes":"<base64>" in place of the payload. Nothing here can make a text
// read differently from the general parser: whatever is not exactly this
// shape, or fails on the way, is left to it.
std::optional<InvokeMessage> decodeCanonical(std::string_view text) {
  if (text.size() > kMaxJsonBytes || text.empty() || text.back() != '}') return std::nullopt;
  std::string_view rest = text.substr(0, text.size() - 1);
  if (!take(rest, R"({"id":)") || !takeId(rest) || !take(rest, R"(,"cmd":)")) return std::nullopt;
  const auto cmd = takePlainString(rest, printableUnescaped);
  if (!cmd || !take(rest, R"(,"key":)")) return std::nullopt;
  const auto key = takePlainString(rest, printableUnescaped);
  if (!key) return std::nullopt;
  InvokeMessage out;
  if (take(rest, R"(,"payload":)")) {
    // The payload sits one level below the message.
    auto payload = parseJsonBounded(rest, kMaxJsonDepth - 1);
    if (!payload) return std::nullopt;
    out.payload = std::move(*payload);
  } else if (take(rest, R"(,"bytes":)")) {
    const auto encoded = takePlainString(rest, base64Character);
    if (!encoded || !rest.empty()) return std::nullopt;
    auto decoded = base64Decode(*encoded);
    if (!decoded) return std::nullopt;
    out.payload = std::move(*decoded);
  } else {
    return std::nullopt;
  }
  out.cmd = std::string(*cmd);
  out.key = std::string(*key);
  return out;
}

}  // namespace

Result<InvokeMessage> decodeInvokeMessage(std::string_view messageText) {
  if (auto message = decodeCanonical(messageText)) return std::move(*message);
  return decodeInvokeMessageGenerally(messageText);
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
