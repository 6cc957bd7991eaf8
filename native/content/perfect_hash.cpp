/*
 * Computes the seed, displacements and slots that perfectHashCandidate later reads.
 * buildPerfectHash rejects duplicate keys, then calls tryLayout with one seed after another until
 * every key has a slot of its own. Placement uses the same bucketOf and slotOf as the lookup, so
 * changing either function invalidates tables already generated.
 */
#include "content/perfect_hash.hpp"

#include <algorithm>
#include <bit>
#include <numeric>

namespace ulmok::content {
namespace {

// Tries per bucket before the whole layout starts again with another seed.
constexpr std::uint32_t kDisplacementLimit = 1u << 16;

std::optional<PerfectHashLayout> tryLayout(std::span<const std::string_view> keys, std::uint64_t seed) {
  // Both counts are powers of two, at least one, because bucketOf and slotOf mask with count - 1.
  // Five keys give 8 slots and 2 buckets.
  const std::size_t slotCount = std::bit_ceil(std::max<std::size_t>(keys.size(), 1));
  const std::size_t bucketCount = std::bit_ceil(std::max<std::size_t>((keys.size() + 3) / 4, 1));

  std::vector<std::uint64_t> hashes(keys.size());
  std::vector<std::vector<std::uint32_t>> buckets(bucketCount);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    hashes[i] = hashAssetKey(keys[i], seed);
    buckets[bucketOf(hashes[i], bucketCount)].push_back(static_cast<std::uint32_t>(i));
  }
  // The fullest buckets first, while most slots are still free.
  std::vector<std::size_t> order(bucketCount);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHashLayout layout{seed, std::vector<std::uint32_t>(bucketCount, 0),
                           std::vector<std::uint32_t>(slotCount, kEmptySlot)};
  std::vector<std::size_t> taken;
  for (const std::size_t bucket : order) {
    // The order is by falling size, so all remaining buckets are empty too and keep displacement
    // 0.
    if (buckets[bucket].empty()) break;
    bool placed = false;
    for (std::uint32_t d = 0; d < kDisplacementLimit && !placed; ++d) {
      // Collects the slots of this try alone. The layout is written only once the whole bucket
      // fits, so a failed try leaves nothing to undo.
      taken.clear();
      placed = true;
      for (const std::uint32_t key : buckets[bucket]) {
        const std::size_t slot = slotOf(hashes[key], d, slotCount);
        if (layout.slots[slot] != kEmptySlot || std::find(taken.begin(), taken.end(), slot) != taken.end()) {
          placed = false;
          break;
        }
        taken.push_back(slot);
      }
      if (placed) {
        layout.displacements[bucket] = d;
        // taken was filled in bucket order, so taken[i] is the slot of the bucket's i-th key.
        for (std::size_t i = 0; i < taken.size(); ++i) layout.slots[taken[i]] = buckets[bucket][i];
      }
    }
    // Keys with equal hashes share a slot under every displacement, so only a new seed can
    // separate them.
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

std::optional<PerfectHashLayout> buildPerfectHash(std::span<const std::string_view> keys) {
  // Sorts a copy, because slot contents are indexes into the caller's order. Equal keys would
  // collide under every seed and the loop below would never end.
  std::vector<std::string_view> sorted(keys.begin(), keys.end());
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;

  // Distinct keys whose full hashes collide under one seed are placed under
  // the next; a deterministic seed sequence keeps generated tables reproducible.
  for (std::uint64_t attempt = 0;; ++attempt) {
    if (auto layout = tryLayout(keys, attempt * 0x9e3779b97f4a7c15ull)) return layout;
  }
}

}  // namespace ulmok::content
