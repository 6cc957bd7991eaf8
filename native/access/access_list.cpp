#include "access/access_list.hpp"

#include <algorithm>

namespace ulmok::access {
namespace {

bool anyMatches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const GlobPattern& pattern) { return pattern.matches(label); });
}

Result<std::vector<GlobPattern>> compileAll(const std::vector<std::string>& patterns) {
  std::vector<GlobPattern> compiled;
  compiled.reserve(patterns.size());
  for (const std::string& pattern : patterns) {
    auto glob = GlobPattern::compile(pattern);
    if (!glob) {
      return Error{glob.error()};
    }
    compiled.push_back(std::move(*glob));
  }
  return compiled;
}

void append(std::vector<Json>& to, const std::optional<std::vector<Json>>& values) {
  if (values) {
    to.insert(to.end(), values->begin(), values->end());
  }
}

}  // namespace

bool GrantContext::admits(const CallOrigin& origin) const {
  if (!urlPattern_) {
    return origin.isLocal();
  }
  return origin.isRemote() && urlPattern_->matches(origin.url());
}

bool CommandGrant::fits(std::string_view windowLabel, std::string_view webviewLabel,
                        const CallOrigin& origin) const {
  return context.admits(origin) &&
         (anyMatches(webviews, webviewLabel) || anyMatches(windows, windowLabel));
}

Result<AccessList> expandCapability(const AppCapability& capability, const ManifestMap& manifests) {
  auto reached = resolvePermissions(capability.permissions, manifests);
  if (!reached) {
    return Error{reached.error()};
  }

  // Every grant of the capability has the same pages in view: compile their patterns once.
  auto windows = compileAll(capability.windows);
  if (!windows) {
    return Error{windows.error()};
  }
  auto webviews = compileAll(capability.webviews);
  if (!webviews) {
    return Error{webviews.error()};
  }
  auto remoteUrls = compileAll(capability.remoteUrls);
  if (!remoteUrls) {
    return Error{remoteUrls.error()};
  }
  std::vector<GrantContext> contexts;
  if (capability.local) {
    contexts.push_back(GrantContext::local());
  }
  for (GlobPattern& url : *remoteUrls) {
    contexts.push_back(GrantContext::remote(std::move(url)));
  }

  AccessList list;
  std::uint64_t nextScopeId = 1;
  for (const ReachedPermission& reachedPermission : *reached) {
    const PermissionDef& permission = *reachedPermission.permission;
    const std::string plugin(pluginName(reachedPermission.manifestKey));
    const bool namesCommands =
        !permission.commandsAllowed.empty() || !permission.commandsDenied.empty();
    const bool carriesScope = permission.scopeAllow || permission.scopeDeny;

    if (!namesCommands) {
      if (carriesScope) {
        ScopeValues& scope = list.globalScopes[plugin];
        append(scope.allow, permission.scopeAllow);
        append(scope.deny, permission.scopeDeny);
      }
      continue;
    }

    // Scope values beside commands bind to those commands only, through a scope id.
    std::optional<std::uint64_t> scopeId;
    if (carriesScope) {
      scopeId = nextScopeId++;
      ScopeValues& scope = list.commandScopes[*scopeId];
      append(scope.allow, permission.scopeAllow);
      append(scope.deny, permission.scopeDeny);
    }
    auto addGrants = [&](GrantMap& to, const std::vector<std::string>& commands) {
      if (contexts.empty()) {
        return;
      }
      for (const std::string& command : commands) {
        std::vector<CommandGrant>& grants = to[commandKey(plugin, command)];
        for (const GrantContext& context : contexts) {
          grants.push_back(CommandGrant{context, *windows, *webviews, scopeId});
        }
      }
    };
    addGrants(list.allowed, permission.commandsAllowed);
    addGrants(list.denied, permission.commandsDenied);
  }
  return list;
}

}  // namespace ulmok::access
