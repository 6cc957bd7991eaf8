#include "access/authority.hpp"

#include <algorithm>
#include <utility>

namespace ulmok::access {
namespace {

constexpr std::string_view kPluginKeyPrefix = "plugin:";

}  // namespace

std::string notAllowedByAcl(std::string_view key) {
  std::string text = "Command ";
  text += key;
  text += " not allowed by ACL";
  return text;
}

GrantRefs::GrantRefs(GrantRefs&& other) noexcept
    : inline_(other.inline_),
      spill_(std::move(other.spill_)),
      size_(std::exchange(other.size_, 0)) {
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
    spill_.assign(inline_.begin(), inline_.end());
  }
  spill_.push_back(grant);
  ++size_;
}

AccessAuthority::AccessAuthority(AccessList list)
    : list_(std::move(list)),
      allowedIndex_(indexOf(list_.allowed)),
      deniedIndex_(indexOf(list_.denied)) {}

AccessAuthority::KeyIndex AccessAuthority::indexOf(const GrantMap& grants) {
  KeyIndex index;
  index.reserve(grants.size());
  for (const auto& [key, keyGrants] : grants) {
    index.emplace(key, &keyGrants);
  }
  return index;
}

GrantRefs AccessAuthority::findGrantsLocked(std::string_view key, std::string_view windowLabel,
                                            std::string_view webviewLabel,
                                            const CallOrigin& origin) const {
  GrantRefs fitting;
  if (const auto denied = deniedIndex_.find(key); denied != deniedIndex_.end()) {
    const std::vector<CommandGrant>& grants = *denied->second;
    if (std::any_of(grants.begin(), grants.end(), [&origin](const CommandGrant& grant) {
          return grant.context.admits(origin);
        })) {
      return fitting;
    }
  }
  const auto allowed = allowedIndex_.find(key);
  if (allowed == allowedIndex_.end()) {
    return fitting;
  }
  for (const CommandGrant& grant : *allowed->second) {
    if (grant.fits(windowLabel, webviewLabel, origin)) {
      fitting.push_back(&grant);
    }
  }
  return fitting;
}

GrantRefs AccessAuthority::find_grants(std::string_view key, std::string_view windowLabel,
                                       std::string_view webviewLabel,
                                       const CallOrigin& origin) const {
  std::lock_guard lock(mutex_);
  return findGrantsLocked(key, windowLabel, webviewLabel, origin);
}

const ScopeValues* AccessAuthority::globalScope(std::string_view plugin) const {
  const auto it = list_.globalScopes.find(std::string(plugin));
  return it == list_.globalScopes.end() ? nullptr : &it->second;
}

const ScopeValues* AccessAuthority::commandScope(std::uint64_t id) const {
  const auto it = list_.commandScopes.find(id);
  return it == list_.commandScopes.end() ? nullptr : &it->second;
}

Decision AccessAuthority::decide(std::string_view key, std::string_view windowLabel,
                                 std::string_view webviewLabel, const CallOrigin& origin) const {
  Decision decision;
  {
    std::lock_guard lock(mutex_);
    const bool subject = key.starts_with(kPluginKeyPrefix)
                             ? key != kChannelFetchCommand
                             : origin.isRemote() || list_.appAccessList;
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
