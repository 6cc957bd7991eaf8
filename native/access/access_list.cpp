/*
 * Expands a capability into grants and scope values, and implements the containers that hold them.
 * The permissions are resolved first, then the window, webview and URL patterns are compiled, and
 * then one pass over the reached permissions parses scope entries and collects command keys. Only
 * after that pass are the keys sorted and multiplied by the capability's contexts into grants. The
 * first failure at any stage ends the expansion, and the partly built list is dropped with it.
 * Grants share their compiled patterns through shared pointers, so copying a grant does not copy
 * the patterns.
 */
#include "access/access_list.hpp"

#include <algorithm>
#include <stdexcept>

#include "support/json.hpp"
#include "support/text.hpp"

namespace ulmok::access {
namespace {

// Compares an entry with a bare string view, so the binary searches need not build a std::string
// or a whole entry to look for.
bool keyBefore(const GrantMap::value_type& entry, std::string_view key) { return entry.first < key; }

Result<std::vector<GlobPattern>> compileAll(const std::vector<std::string>& patterns) {
  std::vector<GlobPattern> compiled;
  compiled.reserve(patterns.size());
  for (const std::string& pattern : patterns) {
    auto glob = GlobPattern::compile(pattern);
    if (!glob) {
      return glob.failure();
    }
    compiled.push_back(std::move(*glob));
  }
  return compiled;
}

// Scope entries come as JSON texts from the compiled manifests.
Result<void> append(std::vector<Json>& to, const std::optional<Names>& entries, std::string_view manifestKey,
                    const PermissionDef& permission) {
  // An absent list adds nothing and is no error.
  if (!entries) {
    return {};
  }
  to.reserve(to.size() + entries->size());
  for (std::string_view text : *entries) {
    // Through the bounded parser, the one instantiation of the library's
    // parser in the program (the one every call's message goes through).
    Result<Json> value = parseJsonBounded(text);
    // Entries parsed before the bad one stay in the target; this does no harm because
    // expandCapability returns the failure and discards the whole list.
    if (!value) {
      return makeError(concat(
          {"permission \"", manifestKey, ":", permission.identifier, "\" has a scope entry that is no JSON: ", text}));
    }
    to.push_back(std::move(*value));
  }
  return {};
}

Result<void> appendScope(ScopeValues& scope, std::string_view manifestKey, const PermissionDef& permission) {
  if (auto allow = append(scope.allow, permission.details().scopeAllow, manifestKey, permission); !allow) {
    return allow;
  }
  return append(scope.deny, permission.details().scopeDeny, manifestKey, permission);
}

// A command key reached through a permission, before the grants under it are made.
struct PendingKey {
  std::string key;
  std::optional<std::uint64_t> scopeId;
};

// What every grant of one capability shares.
struct GrantTemplate {
  // These are references to locals of expandCapability, so the template must not outlive that
  // call.
  const std::vector<GrantContext>& contexts;
  const PatternList& windows;
  const PatternList& webviews;
};

// Sorts a permutation rather than the keys themselves, ties broken by arrival so that a
// key's grants keep the order their permissions were reached in.
GrantMap grantMapOf(std::vector<PendingKey>& pending, const GrantTemplate& grant) {
  // Worked example: keys b, a, b arrive as indexes 0, 1, 2 and sort to 1, 0, 2. Key a then gets
  // the grants of index 1, and key b those of index 0 followed by those of index 2.
  std::vector<std::uint32_t> order(pending.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [&pending](std::uint32_t a, std::uint32_t b) {
    const int byKey = pending[a].key.compare(pending[b].key);
    // std::sort is not stable, so comparing the indexes of equal keys is what keeps arrival order.
    return byKey != 0 ? byKey < 0 : a < b;
  });
  std::vector<GrantMap::value_type> entries;
  entries.reserve(pending.size());
  for (std::uint32_t index : order) {
    PendingKey& next = pending[index];
    // Equal keys are neighbours after the sort, so looking at the last entry is enough to find a
    // repeat. The key is moved out of the pending list only here, when no later comparison needs
    // it there.
    if (entries.empty() || entries.back().first != next.key) {
      entries.emplace_back(std::move(next.key), GrantList{});
    }
    // One pending key yields a grant for each context: a capability with local pages and two
    // remote URLs makes three.
    for (const GrantContext& context : grant.contexts) {
      entries.back().second.push_back(CommandGrant{context, grant.windows, grant.webviews, next.scopeId});
    }
  }
  return GrantMap(std::move(entries));
}

}  // namespace

// An empty vector leaves the pointer null, which lets begin() and end() return equal default
// iterators and avoids an allocation.
PatternList::PatternList(std::vector<GlobPattern> patterns) {
  if (!patterns.empty()) {
    patterns_ = std::make_shared<const std::vector<GlobPattern>>(std::move(patterns));
  }
}

// The shared vector is const and may belong to other lists, so the patterns are copied into a new
// one. Each call therefore costs time proportional to the list's length.
void PatternList::push_back(GlobPattern pattern) {
  std::vector<GlobPattern> grown;
  grown.reserve(size() + 1);
  grown.assign(begin(), end());
  grown.push_back(std::move(pattern));
  patterns_ = std::make_shared<const std::vector<GlobPattern>>(std::move(grown));
}

// An empty list matches nothing; it does not stand for "any label".
bool PatternList::anyMatches(std::string_view text) const {
  return std::any_of(begin(), end(), [text](const GlobPattern& pattern) { return pattern.matches(text); });
}

// The two kinds never cross: a local context refuses every remote page, and a remote pattern is
// not even tried against a local origin.
bool GrantContext::admits(const CallOrigin& origin) const {
  if (!urlPattern_) {
    return origin.isLocal();
  }
  return origin.isRemote() && urlPattern_->matches(origin.url());
}

bool CommandGrant::fits(std::string_view windowLabel, std::string_view webviewLabel, const CallOrigin& origin) const {
  return context.admits(origin) && (webviews.anyMatches(webviewLabel) || windows.anyMatches(windowLabel));
}

// A moved-from optional still holds a value, so a plain move would leave the source counting one
// grant. Exchanging it with nullopt is what empties the source.
GrantList::GrantList(GrantList&& other) noexcept
    : single_(std::exchange(other.single_, std::nullopt)), spill_(std::move(other.spill_)) {
  other.spill_.clear();
}

GrantList& GrantList::operator=(GrantList&& other) noexcept {
  if (this != &other) {
    single_ = std::exchange(other.single_, std::nullopt);
    spill_ = std::move(other.spill_);
    other.spill_.clear();
  }
  return *this;
}

void GrantList::push_back(CommandGrant grant) {
  if (spill_.empty() && !single_) {
    single_.emplace(std::move(grant));
    return;
  }
  // The second grant brings the inline one along first, so stored order is kept. single_ is reset
  // in the same step because size() and begin() read only spill_ once it is filled.
  if (spill_.empty()) {
    spill_.reserve(2);
    spill_.push_back(std::move(*single_));
    single_.reset();
  }
  spill_.push_back(std::move(grant));
}

GrantMap::GrantMap(std::vector<value_type> entries) : entries_(std::move(entries)) {
  const auto byKey = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  // True for equal neighbours as well as descending ones, so a repeated key also sends the entries
  // through the sort and join below.
  const auto notBefore = [](const value_type& a, const value_type& b) { return !(a.first < b.first); };
  // Entries made by the expansion come ordered, each key once.
  if (std::adjacent_find(entries_.begin(), entries_.end(), notBefore) == entries_.end()) {
    return;
  }
  // Stability matters here: repeated keys must meet in the order given, or their grants would be
  // joined in another order.
  std::stable_sort(entries_.begin(), entries_.end(), byKey);
  // Join repeated keys into their first entry, keeping the grants in the order given.
  auto kept = entries_.begin();
  // The entries cannot be empty here, as an empty vector has already returned above. With keys a,
  // a, b the second a is joined into the first, b moves from index 2 to index 1, and the erase
  // drops index 2.
  for (auto next = std::next(kept); next != entries_.end(); ++next) {
    if (next->first == kept->first) {
      for (const CommandGrant& grant : next->second) {
        kept->second.push_back(grant);
      }
    } else if (++kept != next) {
      *kept = std::move(*next);
    }
  }
  entries_.erase(std::next(kept), entries_.end());
}

// Inserting keeps the vector sorted, which the binary searches rely on. It may shift or reallocate
// the entries, so references and iterators obtained earlier must not be used afterwards.
GrantList& GrantMap::operator[](std::string_view key) {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), key, keyBefore);
  if (at == entries_.end() || at->first != key) {
    at = entries_.emplace(at, std::string(key), GrantList{});
  }
  return at->second;
}

GrantMap::const_iterator GrantMap::find(std::string_view key) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), key, keyBefore);
  return at != entries_.end() && at->first == key ? at : entries_.end();
}

const GrantList& GrantMap::at(std::string_view key) const {
  const auto found = find(key);
  if (found == end()) {
    throw std::out_of_range(concat({"no grants under command key \"", key, "\""}));
  }
  return found->second;
}

Result<AccessList> expandCapability(const AppCapability& capability, const ManifestMap& manifests) {
  auto reached = resolvePermissions(capability.permissions, manifests);
  if (!reached) {
    return reached.failure();
  }

  // Every grant of the capability has the same pages in view: compile their patterns once
  // and let the grants share them.
  auto windows = compileAll(capability.windows);
  if (!windows) {
    return windows.failure();
  }
  auto webviews = compileAll(capability.webviews);
  if (!webviews) {
    return webviews.failure();
  }
  auto remoteUrls = compileAll(capability.remoteUrls);
  if (!remoteUrls) {
    return remoteUrls.failure();
  }
  const PatternList windowPatterns(std::move(*windows));
  const PatternList webviewPatterns(std::move(*webviews));
  std::vector<GrantContext> contexts;
  contexts.reserve(remoteUrls->size() + 1);
  // The local context goes first, so it also leads the grants made from each permission. With
  // neither local pages nor remote URLs the contexts stay empty and no grant is made.
  if (capability.local) {
    contexts.push_back(GrantContext::local());
  }
  for (GlobPattern& url : *remoteUrls) {
    contexts.push_back(GrantContext::remote(std::move(url)));
  }

  // Grants are collected in the order reached, then put in key order at once.
  std::vector<PendingKey> allowed;
  std::vector<PendingKey> denied;
  if (!contexts.empty()) {
    std::size_t allowCount = 0;
    std::size_t denyCount = 0;
    for (const ReachedPermission& reachedPermission : *reached) {
      allowCount += reachedPermission.permission->commandsAllowed.size();
      denyCount += reachedPermission.permission->commandsDenied.size();
    }
    allowed.reserve(allowCount);
    denied.reserve(denyCount);
  }

  AccessList list;
  // Ids restart at 1 for each expansion, so an id has a meaning only within the list it came from.
  std::uint64_t nextScopeId = 1;
  for (const ReachedPermission& reachedPermission : *reached) {
    const PermissionDef& permission = *reachedPermission.permission;
    const std::string_view plugin = pluginName(reachedPermission.manifestKey);
    const bool namesCommands = !permission.commandsAllowed.empty() || !permission.commandsDenied.empty();
    const bool carriesScope = permission.details().scopeAllow || permission.details().scopeDeny;

    if (!namesCommands) {
      if (carriesScope) {
        // Permissions without commands that belong to the same plugin add to one shared entry, in
        // the order reached.
        auto scope = list.globalScopes.find(plugin);
        if (scope == list.globalScopes.end()) {
          scope = list.globalScopes.emplace(std::string(plugin), ScopeValues{}).first;
        }
        if (auto added = appendScope(scope->second, reachedPermission.manifestKey, permission); !added) {
          return added.failure();
        }
      }
      continue;
    }

    // Scope values beside commands bind to those commands only, through a scope id.
    std::optional<std::uint64_t> scopeId;
    if (carriesScope) {
      scopeId = nextScopeId++;
      if (auto added = appendScope(list.commandScopes[*scopeId], reachedPermission.manifestKey, permission); !added) {
        return added.failure();
      }
    }
    // This comes after the scope has been parsed, so a bad scope entry is an error even when the
    // capability serves no pages.
    if (contexts.empty()) {
      continue;
    }
    for (std::string_view command : permission.commandsAllowed) {
      // Allowed and denied commands of one permission carry the same scope id.
      allowed.push_back({commandKey(plugin, command), scopeId});
    }
    for (std::string_view command : permission.commandsDenied) {
      denied.push_back({commandKey(plugin, command), scopeId});
    }
  }
  const GrantTemplate grant{contexts, windowPatterns, webviewPatterns};
  list.allowed = grantMapOf(allowed, grant);
  list.denied = grantMapOf(denied, grant);
  return list;
}

}  // namespace ulmok::access
