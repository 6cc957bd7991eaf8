// The access authority: answers, for every call a page makes to native code, whether the
// access list admits it, and with which grants.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "access/access_list.hpp"

namespace ulmok::access {

// The shell's internal channel-data fetch command: of plugin form, never refused.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel__|fetch";

// "Command <key> not allowed by ACL": what a refused page receives.
std::string notAllowedByAcl(std::string_view key);

// The grants that admitted a call, in stored order: pointers into the authority's list,
// valid as long as the authority. Holds a few without allocating.
class GrantRefs {
 public:
  using const_iterator = const CommandGrant* const*;

  GrantRefs() = default;
  GrantRefs(const GrantRefs&) = default;
  GrantRefs& operator=(const GrantRefs&) = default;
  // A moved-from list is empty, whichever storage it used.
  GrantRefs(GrantRefs&& other) noexcept;
  GrantRefs& operator=(GrantRefs&& other) noexcept;

  void push_back(const CommandGrant* grant);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return spill_.empty() ? inline_.data() : spill_.data(); }
  const_iterator end() const { return begin() + size_; }
  const CommandGrant& operator[](std::size_t index) const { return *begin()[index]; }

 private:
  static constexpr std::size_t kInline = 4;
  std::array<const CommandGrant*, kInline> inline_{};
  std::vector<const CommandGrant*> spill_;
  std::size_t size_ = 0;
};

struct Decision {
  enum Verdict { Admitted, NotSubject, Refused };
  Verdict verdict = Refused;
  // The fitting grants when admitted.
  GrantRefs grants;
  // The refusal text when refused.
  std::string refusal;
};

class AccessAuthority {
 public:
  explicit AccessAuthority(AccessList list);
  AccessAuthority(const AccessAuthority&) = delete;
  AccessAuthority& operator=(const AccessAuthority&) = delete;

  // The grants under `key` that fit the caller, in stored order; none when the key is
  // absent, when no grant fits, or when a denied grant's context matches the origin.
  // Keys compare exactly, byte for byte.
  GrantRefs find_grants(std::string_view key, std::string_view windowLabel, std::string_view webviewLabel,
                        const CallOrigin& origin) const;

  const ScopeValues* globalScope(std::string_view plugin) const;
  const ScopeValues* commandScope(std::uint64_t id) const;

  // Whether the call is subject to the list and, if so, whether it is admitted. The lock
  // is held for the query only, never while a command runs.
  Decision decide(std::string_view key, std::string_view windowLabel, std::string_view webviewLabel,
                  const CallOrigin& origin) const;

  const AccessList& list() const { return list_; }

 private:
  // An open-addressing table of the keys of one grant map, in one allocation: lookups
  // without allocating or following nodes. Every call pays one lookup in each map; with
  // the application's hundred-odd keys the index takes about a third off the whole grant
  // search against the sorted map's binary search (README, figures: ulmok-bench-access).
  class KeyIndex {
   public:
    explicit KeyIndex(const GrantMap& grants);
    const GrantList* find(std::string_view key, std::size_t hash) const;
    bool empty() const { return slots_.empty(); }

   private:
    struct Slot {
      std::size_t hash = 0;
      // Null for a free slot.
      const GrantMap::value_type* entry = nullptr;
    };
    std::vector<Slot> slots_;
  };

  GrantRefs findGrantsLocked(std::string_view key, std::string_view windowLabel, std::string_view webviewLabel,
                             const CallOrigin& origin) const;

  const AccessList list_;
  // Views of the keys of list_, which never changes.
  const KeyIndex allowedIndex_;
  const KeyIndex deniedIndex_;
  mutable std::mutex mutex_;
};

}  // namespace ulmok::access
