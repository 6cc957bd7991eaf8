// The resolved access list: for each command key the grants that admit it, and the scope
// values commands read; built by expanding a capability against the manifests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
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

// A list of compiled glob patterns, shared by the copies of a list: every grant of a
// capability has the same patterns, compiled once.
class PatternList {
 public:
  using const_iterator = std::vector<GlobPattern>::const_iterator;

  PatternList() = default;
  // Implicit, so that a grant is written with its patterns as a plain list.
  PatternList(std::vector<GlobPattern> patterns);
  PatternList(std::initializer_list<GlobPattern> patterns) : PatternList(std::vector<GlobPattern>(patterns)) {}

  // Leaves other copies of the list as they were.
  void push_back(GlobPattern pattern);

  std::size_t size() const { return patterns_ ? patterns_->size() : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return patterns_ ? patterns_->begin() : const_iterator(); }
  const_iterator end() const { return patterns_ ? patterns_->end() : const_iterator(); }
  const GlobPattern& operator[](std::size_t index) const { return (*patterns_)[index]; }

  bool anyMatches(std::string_view text) const;

 private:
  // Null when empty.
  std::shared_ptr<const std::vector<GlobPattern>> patterns_;
};

// The pages a grant serves: local ones, or remote ones whose URL matches a pattern.
class GrantContext {
 public:
  static GrantContext local() { return GrantContext(); }
  static GrantContext remote(GlobPattern urlPattern) {
    return GrantContext(std::make_shared<const GlobPattern>(std::move(urlPattern)));
  }

  bool isLocal() const { return !urlPattern_; }
  // Null for a local context.
  const GlobPattern* urlPattern() const { return urlPattern_.get(); }
  bool admits(const CallOrigin& origin) const;

 private:
  GrantContext() = default;
  explicit GrantContext(std::shared_ptr<const GlobPattern> urlPattern) : urlPattern_(std::move(urlPattern)) {}

  // Shared by the grants of one capability.
  std::shared_ptr<const GlobPattern> urlPattern_;
};

struct CommandGrant {
  GrantContext context = GrantContext::local();
  PatternList windows;
  PatternList webviews;
  std::optional<std::uint64_t> scopeId;

  // The context admits the origin and a webview pattern matches the webview label or,
  // failing that, a window pattern the window label.
  bool fits(std::string_view windowLabel, std::string_view webviewLabel, const CallOrigin& origin) const;
};

// The grants under one command key, in stored order. Nearly every key has one grant, which
// is kept inline; a second moves them all to the heap. A grant's address therefore changes
// when its list moves or grows: the authority points only into a list that no longer does.
class GrantList {
 public:
  using const_iterator = const CommandGrant*;

  GrantList() = default;
  GrantList(const GrantList&) = default;
  GrantList& operator=(const GrantList&) = default;
  // A moved-from list is empty.
  GrantList(GrantList&& other) noexcept;
  GrantList& operator=(GrantList&& other) noexcept;

  void push_back(CommandGrant grant);
  std::size_t size() const { return spill_.empty() ? (single_ ? 1 : 0) : spill_.size(); }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return spill_.empty() ? (single_ ? &*single_ : nullptr) : spill_.data(); }
  const_iterator end() const { return begin() + size(); }
  const CommandGrant& front() const { return *begin(); }
  const CommandGrant& operator[](std::size_t index) const { return begin()[index]; }

 private:
  // At most one of the two holds grants.
  std::optional<CommandGrant> single_;
  std::vector<CommandGrant> spill_;
};

struct ScopeValues {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// Command key to its grants, ordered by the bytes of the key. The list is built once and
// then only read, so the entries sit in one sorted vector rather than in tree nodes.
class GrantMap {
 public:
  using value_type = std::pair<std::string, GrantList>;
  using const_iterator = std::vector<value_type>::const_iterator;

  GrantMap() = default;
  // Entries in any order; the grants of a key given more than once are joined in the
  // order given.
  explicit GrantMap(std::vector<value_type> entries);

  // The grants under `key`, an empty list inserted in its place when absent.
  GrantList& operator[](std::string_view key);

  const_iterator find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != end(); }
  // Throws std::out_of_range when the key is absent.
  const GrantList& at(std::string_view key) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  std::vector<value_type> entries_;
};

struct AccessList {
  // Whether application commands (keys without "plugin:") are subject to the list for
  // local pages too.
  bool appAccessList = false;
  GrantMap allowed;
  GrantMap denied;
  std::map<std::uint64_t, ScopeValues> commandScopes;
  // Plugin name to scope values.
  std::map<std::string, ScopeValues, std::less<>> globalScopes;
};

// Compiles the capability's patterns and expands its permissions into grants and scopes.
// An unresolvable reference, a pattern that does not compile or a scope entry that is no
// JSON text is an error.
Result<AccessList> expandCapability(const AppCapability& capability, const ManifestMap& manifests);

}  // namespace ulmok::access
