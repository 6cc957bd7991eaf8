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

// Scope entries come as JSON texts from the compiled manifests.
Result<void> append(std::vector<Json>& to, const std::optional<Names>& entries,
                    std::string_view manifestKey, const PermissionDef& permission) {
  if (!entries) {
    return {};
  }
  to.reserve(to.size() + entries->size());
  for (std::string_view text : *entries) {
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
      return makeError("permission \"" + std::string(manifestKey) + ":" +
                       std::string(permission.identifier) + "\" has a scope entry that is no JSON: " +
                       std::string(text));
    }
    to.push_back(std::move(value));
  }
  return {};
}

Result<void> appendScope(ScopeValues& scope, std::string_view manifestKey,
                         const PermissionDef& permission) {
  if (auto allow = append(scope.allow, permission.scopeAllow, manifestKey, permission); !allow) {
    return allow;
  }
  return append(scope.deny, permission.scopeDeny, manifestKey, permission);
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
        if (auto added =
                appendScope(list.globalScopes[plugin], reachedPermission.manifestKey, permission);
            !added) {
          return Error{added.error()};
        }
      }
      continue;
    }

    // Scope values beside commands bind to those commands only, through a scope id.
    std::optional<std::uint64_t> scopeId;
    if (carriesScope) {
      scopeId = nextScopeId++;
      if (auto added = appendScope(list.commandScopes[*scopeId], reachedPermission.manifestKey,
                                   permission);
          !added) {
        return Error{added.error()};
      }
    }
    auto addGrants = [&](GrantMap& to, Names commands) {
      if (contexts.empty()) {
        return;
      }
      for (std::string_view command : commands) {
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
