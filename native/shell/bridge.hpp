// The platform-neutral page-to-native bridge: invocation-key check, local or
// remote origin, the access decision, and dispatch to the application's
// command table or a service.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "access/authority.hpp"
#include "shell/call.hpp"
#include "shell/registry.hpp"
#include "shell/responder.hpp"

namespace ulmok::shell {

// The application's own commands: returns false when no entry handles the
// call, leaving it unanswered for the bridge to answer.
using CommandTable = std::function<bool(const Call&)>;

// The plugin name of the shell's internal channel mechanism, whose fetch
// command (access::kChannelFetchCommand) is never refused.
inline constexpr std::string_view kChannelPluginName = "__channel__";

// The name of the local asset scheme, and the origin pages are served from.
inline constexpr std::string_view kLocalSchemeName = "ulmok";
std::string localAssetOrigin(bool secure);

// Whether the engine itself answers http(s)://<name>.localhost, the hosts of the
// asset origin and of scheme handlers. Only then is a page on such a host ours:
// elsewhere the name resolves to the loopback interface, where any local
// process may listen.
#ifdef _WIN32
inline constexpr bool kEngineServesLocalhostHosts = true;
#else
inline constexpr bool kEngineServesLocalhostHosts = false;
#endif

// A message posted by the page-side bridge:
// {"cmd": text, "key": text, "payload": JSON} or {..., "bytes": base64}.
struct InvokeMessage {
  std::string cmd;
  Payload payload;
  std::string key;
};
// The page-side bridge writes every message in one shape, which is read
// directly, parsing only the payload; any other text goes through the general
// JSON parser. Both ways give the same result for the same text.
Result<InvokeMessage> decodeInvokeMessage(std::string_view messageText);
// Always through the general parser: the reference for the direct reading.
Result<InvokeMessage> decodeInvokeMessageGenerally(std::string_view messageText);

std::string commandNotFound(std::string_view name);
std::string pluginNotFound(std::string_view name);

class Bridge {
 public:
  Bridge(const access::AccessAuthority& authority, const ServiceRegistry& services,
         CommandTable commands, std::string invocationKey,
         std::vector<std::string> schemeHandlers, std::string baseOrigin);

  // Local when the page is on the asset origin or on the base origin, or, where
  // the engine serves those hosts, on http(s)://<handler>.localhost for a
  // registered scheme handler.
  access::CallOrigin classifyOrigin(std::string_view pageUrl) const;

  // Answers through `responder` exactly once, or never when the invocation
  // key is wrong. Never throws.
  void handle(InvokeMessage message, const CallerInfo& caller, const Responder& responder) const;

 private:
  void dispatch(Call call) const;

  const access::AccessAuthority& authority_;
  const ServiceRegistry& services_;
  CommandTable commands_;
  std::string invocationKey_;
  std::vector<std::string> schemeHandlers_;
  std::string baseOrigin_;
};

}  // namespace ulmok::shell
