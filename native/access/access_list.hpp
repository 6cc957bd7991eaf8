// The resolved access list: for each command key the grants that admit it, and the scope
// values commands read; built by expanding a capability against the manifests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/permissions.hpp"
#include "support/glob.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace ulmok::access {

// Where a calling page comes from: the application's own local origin, or a remote page
// with its URL.
class CallOrigin {
 public:
  static CallOrigin local() { return CallOrigin(); }
  static CallOrigin remote(std::string pageUrl) { return CallOrigin(std::move(pageUrl)); }

  bool isLocal() const { return !remote_; }
  bool isRemote() const { return remote_; }
  // Empty for a local origin.
  const std::string& url() const { return url_; }

 private:
  CallOrigin() = default;
  explicit CallOrigin(std::string url) : remote_(true), url_(std::move(url)) {}

  bool remote_ = false;
  std::string url_;
};

// The pages a grant serves: local ones, or remote ones whose URL matches a pattern.
class GrantContext {
 public:
  static GrantContext local() { return GrantContext(); }
  static GrantContext remote(GlobPattern urlPattern) { return GrantContext(std::move(urlPattern)); }

  bool isLocal() const { return !urlPattern_; }
  // Null for a local context.
  const GlobPattern* urlPattern() const { return urlPattern_ ? &*urlPattern_ : nullptr; }
  bool admits(const CallOrigin& origin) const;

 private:
  GrantContext() = default;
  explicit GrantContext(GlobPattern urlPattern) : urlPattern_(std::move(urlPattern)) {}

  std::optional<GlobPattern> urlPattern_;
};

struct CommandGrant {
  GrantContext context = GrantContext::local();
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scopeId;

  // The context admits the origin and a webview pattern matches the webview label or,
  // failing that, a window pattern the window label.
  bool fits(std::string_view windowLabel, std::string_view webviewLabel,
            const CallOrigin& origin) const;
};

struct ScopeValues {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

using GrantMap = std::map<std::string, std::vector<CommandGrant>>;

struct AccessList {
  // Whether application commands (keys without "plugin:") are subject to the list for
  // local pages too.
  bool appAccessList = false;
  GrantMap allowed;
  GrantMap denied;
  std::map<std::uint64_t, ScopeValues> commandScopes;
  // Plugin name to scope values.
  std::map<std::string, ScopeValues> globalScopes;
};

// Compiles the capability's patterns and expands its permissions into grants and scopes.
// An unresolvable reference, a pattern that does not compile or a scope entry that is no
// JSON text is an error.
Result<AccessList> expandCapability(const AppCapability& capability, const ManifestMap& manifests);

}  // namespace ulmok::access
