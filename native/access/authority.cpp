/*
 * Answers whether a page may call a command by looking up its key in two hash indexes built once
 * over an access list that never changes. A query first decides whether the key is subject to the
 * list, then lets a denial for the caller's origin override any allowance, and only then collects
 * the allowed grants that fit. The results point into the authority's own list, so they must not
 * outlive it.
 */
#include "access/authority.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

namespace ulmok::access {
namespace {

std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

std::string notAllowedByAcl(std::string_view key) {
  std::string text = "Command ";
  text += key;
  text += " not allowed by ACL";
  return text;
}

// The inline pointers can simply be copied; it is the zeroed size that makes the source empty.
GrantRefs::GrantRefs(GrantRefs&& other) noexcept
    : inline_(other.inline_), spill_(std::move(other.spill_)), size_(std::exchange(other.size_, 0)) {
  other.spill_.clear();
}

GrantRefs& GrantRefs::operator=(GrantRefs&& other) noexcept {
  if (this == &other) {
    return *this;
  }
  inline_ = other.inline_;
  spill_ = std::move(other.spill_);
  size_ = std::exchange(other.size_, 0);
  other.spill_.clear();
  return *this;
}

void GrantRefs::push_back(const CommandGrant* grant) {
  if (spill_.empty() && size_ < kInline) {
    inline_[size_++] = grant;
    return;
  }
  if (spill_.empty()) {
    // On the fifth grant the four inline pointers are copied to the heap first, keeping the order.
    // From then on begin() reads only the vector, and the inline copies are ignored.
    spill_.assign(inline_.begin(), inline_.end());
  }
  spill_.push_back(grant);
  ++size_;
}

AccessAuthority::KeyIndex::KeyIndex(const GrantMap& grants) {
  if (grants.empty()) {
    return;
  }
  // At most half full, so that probe runs stay short.
  slots_.resize(std::bit_ceil(grants.size() * 2));
  // The slot count is a power of two, so masking replaces a division: 100 keys ask for 200 slots,
  // get 256, and the mask is 255.
  const std::size_t mask = slots_.size() - 1;
  for (const GrantMap::value_type& entry : grants) {
    const std::size_t hash = hashOf(entry.first);
    std::size_t at = hash & mask;
    // A taken slot sends the key on to the next one, wrapping at the end. Keys in a grant map are
    // distinct, so there is no check for a repeat.
    while (slots_[at].entry != nullptr) {
      at = (at + 1) & mask;
    }
    slots_[at] = Slot{hash, &entry};
  }
}

const GrantList* AccessAuthority::KeyIndex::find(std::string_view key, std::size_t hash) const {
  if (slots_.empty()) {
    return nullptr;
  }
  const std::size_t mask = slots_.size() - 1;
  // The loop needs no bound, because a table at most half full has a free slot to stop at.
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.entry == nullptr) {
      return nullptr;
    }
    if (slot.hash == hash && slot.entry->first == key) {
      return &slot.entry->second;
    }
  }
}

// The indexes store pointers into list_, not into the parameter, so list_ must stay declared
// before them: members are initialized in declaration order.
AccessAuthority::AccessAuthority(AccessList list)
    : list_(std::move(list)), allowedIndex_(list_.allowed), deniedIndex_(list_.denied) {}

GrantRefs AccessAuthority::findGrantsLocked(std::string_view key, std::string_view windowLabel,
                                            std::string_view webviewLabel, const CallOrigin& origin) const {
  GrantRefs fitting;
  if (allowedIndex_.empty()) {
    return fitting;
  }
  const std::size_t hash = hashOf(key);
  if (const GrantList* denied = deniedIndex_.find(key, hash)) {
    // Only the origin counts for a denial. The window and webview labels of a denied grant are not
    // looked at, so it blocks the key for all windows.
    if (std::any_of(denied->begin(), denied->end(),
                    [&origin](const CommandGrant& grant) { return grant.context.admits(origin); })) {
      return fitting;
    }
  }
  const GrantList* allowed = allowedIndex_.find(key, hash);
  if (allowed == nullptr) {
    return fitting;
  }
  for (const CommandGrant& grant : *allowed) {
    if (grant.fits(windowLabel, webviewLabel, origin)) {
      fitting.push_back(&grant);
    }
  }
  return fitting;
}

// Takes the lock itself; decide already holds the non-recursive mutex and so calls the inner
// function directly.
GrantRefs AccessAuthority::find_grants(std::string_view key, std::string_view windowLabel,
                                       std::string_view webviewLabel, const CallOrigin& origin) const {
  std::lock_guard lock(mutex_);
  return findGrantsLocked(key, windowLabel, webviewLabel, origin);
}

const ScopeValues* AccessAuthority::globalScope(std::string_view plugin) const {
  const auto it = list_.globalScopes.find(plugin);
  return it == list_.globalScopes.end() ? nullptr : &it->second;
}

const ScopeValues* AccessAuthority::commandScope(std::uint64_t id) const {
  const auto it = list_.commandScopes.find(id);
  return it == list_.commandScopes.end() ? nullptr : &it->second;
}

Decision AccessAuthority::decide(std::string_view key, std::string_view windowLabel, std::string_view webviewLabel,
                                 const CallOrigin& origin) const {
  Decision decision;
  {
    std::lock_guard lock(mutex_);
    // Plugin commands are subject to the list from any origin, except the channel fetch. Other
    // commands are subject when the page is remote or when the list covers application commands.
    const bool subject =
        key.starts_with(kPluginKeyPrefix) ? key != kChannelFetchCommand : origin.isRemote() || list_.appAccessList;
    if (!subject) {
      decision.verdict = Decision::NotSubject;
      return decision;
    }
    decision.grants = findGrantsLocked(key, windowLabel, webviewLabel, origin);
  }
  if (decision.grants.empty()) {
    decision.verdict = Decision::Refused;
    decision.refusal = notAllowedByAcl(key);
  } else {
    decision.verdict = Decision::Admitted;
  }
  return decision;
}

}  // namespace ulmok::access
