// The platform-neutral page-to-native bridge: message decoding, the
// invocation-key check, local or remote origin, the access decision, and
// dispatch to the application's command table or a group. A backend only
// hands over the message text, where it came from and how to answer.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/authority.hpp"
#include "shell/call.hpp"
#include "shell/command_table.hpp"
#include "shell/errors.hpp"
#include "shell/invoke_message.hpp"
#include "shell/rate_limited_log.hpp"
#include "shell/registry.hpp"
#include "shell/responder.hpp"

namespace ulmok::shell {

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

class Bridge {
 public:
  // `secureWindows` names the windows whose engine serves the local hosts
  // over https; the others' serve them over http.
  Bridge(const access::AccessAuthority& authority, const GroupRegistry& groups, CommandTable commands,
         std::string invocationKey, std::vector<std::string> schemeHandlers, std::string baseOrigin,
         std::vector<std::string> secureWindows = {});

  // Local when the page is on the base origin or, where the engine serves
  // those hosts, on <scheme>://<handler>.localhost (default port) for a
  // registered scheme handler, <scheme> being the one the calling window's
  // engine answers them on: https when `secureWindow`, else http.
  access::CallOrigin classifyOrigin(std::string_view pageUrl, bool secureWindow = false) const;

  // Whether a view may navigate (its top document or a frame) to `target`:
  // into the local origin only from a local document, the one the view last
  // committed (`committedUrl`), or as its first navigation (none committed),
  // which is the program's own. Anything else would let a remote page bring
  // in a local document, or be taken for one.
  bool mayNavigate(std::string_view target, const std::optional<std::string>& committedUrl,
                   bool secureWindow = false) const;

  // The backends' one entry: decodes a message text as the page's bridge
  // script posted it and handles it. A text that is no message is rejected
  // with the reason. Never throws.
  void handleMessage(std::string_view text, const CallerInfo& caller, const Responder& responder) const;

  // Answers through `responder` exactly once, or never when the invocation
  // key is wrong or the caller is not a top document. Never throws.
  void handle(InvokeMessage message, const CallerInfo& caller, const Responder& responder) const;

 private:
  // Whether a call with this command and key from this caller is let in: a
  // call from a frame, or with a wrong key, is logged and dropped here.
  bool admits(std::string_view cmd, std::string_view key, const CallerInfo& caller, const Responder& responder) const;
  // Decides on an admitted call and runs it.
  void dispatch(InvokeMessage&& message, const CallerInfo& caller, const Responder& responder) const;
  const AppCommand* findAppCommand(std::string_view name) const;
  // classifyOrigin through a few remembered answers: a page sends its calls
  // from the URL it committed, again and again, and parsing that URL anew
  // cost more than the rest of a call's decision.
  access::CallOrigin callOrigin(std::string_view pageUrl, std::string_view windowLabel) const;

  const access::AccessAuthority& authority_;
  const GroupRegistry& groups_;
  CommandTable commands_;
  std::string invocationKey_;
  std::vector<std::string> schemeHandlers_;
  std::string baseOrigin_;
  std::vector<std::string> secureWindows_;
  // Dropped calls are logged; a page can send them without end.
  mutable RateLimitedLog droppedCalls_{10, std::chrono::seconds(1)};
  struct KnownUrl {
    std::string url;
    bool secureWindow = false;
    bool local = false;
    bool used = false;
  };
  mutable std::mutex knownUrlsMutex_;
  mutable std::array<KnownUrl, 4> knownUrls_;
  mutable std::size_t nextKnownUrl_ = 0;
};

}  // namespace ulmok::shell
