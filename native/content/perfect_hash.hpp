// Perfect hashing of asset keys. The layout is computed once — by the asset
// generator at build time, or by a test for a table of its own — and a lookup
// then costs one hash of the key and one key comparison, without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ulmok::content {

// A slot that holds no entry.
inline constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;

// 64-bit FNV-1a over the key, started from the seed, then mixed so that all
// bits depend on every byte.
constexpr std::uint64_t hashAssetKey(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
  for (const char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// Hash-and-displace: the key's hash picks a bucket, and the bucket's
// displacement moves all of its keys to free slots. Both counts are powers of two.
constexpr std::size_t bucketOf(std::uint64_t hash, std::size_t bucketCount) {
  return static_cast<std::size_t>(hash >> 40) & (bucketCount - 1);
}

constexpr std::size_t slotOf(std::uint64_t hash, std::uint32_t displacement, std::size_t slotCount) {
  std::uint64_t x = hash + (std::uint64_t{displacement} + 1) * 0x9e3779b97f4a7c15ull;
  x ^= x >> 31;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 29;
  return static_cast<std::size_t>(x) & (slotCount - 1);
}

struct PerfectHashLayout {
  std::uint64_t seed = 0;
  std::vector<std::uint32_t> displacements;  // one per bucket
  std::vector<std::uint32_t> slots;          // entry index, or kEmptySlot
};

// The layout for these keys, where slot contents are indexes into `keys`.
// Absent only when two keys are equal.
std::optional<PerfectHashLayout> buildPerfectHash(std::span<const std::string_view> keys);

// The index of `key` in the table the layout was built for, or kEmptySlot if
// the key may be there; the caller still compares the key itself.
constexpr std::uint32_t perfectHashCandidate(std::string_view key, std::uint64_t seed,
                                             std::span<const std::uint32_t> displacements,
                                             std::span<const std::uint32_t> slots) {
  if (slots.empty() || displacements.empty()) return kEmptySlot;
  const std::uint64_t h = hashAssetKey(key, seed);
  return slots[slotOf(h, displacements[bucketOf(h, displacements.size())], slots.size())];
}

}  // namespace ulmok::content
