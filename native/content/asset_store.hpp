// The table of the application's own web files: each file one brotli stream
// under its key ("/" and the path), with the content-security-policy hashes
// that belong to the pages. Immutable, shared by every thread without locks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "content/perfect_hash.hpp"
#include "support/json.hpp"

namespace ulmok::content {

struct PolicyHash {
  enum class Kind { Script, Style };
  Kind kind;
  std::string_view source;  // "'sha256-<base64>'"
};

struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> stored;  // one complete brotli stream
};

struct PageHashes {
  std::string_view page;
  std::span<const PolicyHash> hashes;
};

// The data behind a store: views of storage that outlives it (the generated
// constants, or a test's own table). `slots` and `displacements` come from
// buildPerfectHash over the entries' keys, in entry order.
struct AssetTable {
  std::span<const AssetEntry> entries;
  std::uint64_t seed = 0;
  std::span<const std::uint32_t> displacements;
  std::span<const std::uint32_t> slots;
  std::span<const PolicyHash> globalHashes;
  std::span<const PageHashes> pageHashes;
};

class AssetStore {
 public:
  constexpr explicit AssetStore(const AssetTable& table) : table_(table) {}

  // The asset source's start-up hook; nothing needs preparing here.
  void prepareAssets() const {}

  // The decompressed content, decoded afresh on every call. A missing key
  // and a stream that does not decode both read as absent.
  std::optional<Bytes> readAsset(std::string_view key) const;

  // Every entry with its stored (compressed) bytes, in no meaningful order.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> listAssets() const;

  // The global hashes, then those of the page `key`, if it has any.
  std::vector<PolicyHash> policyHashesFor(std::string_view key) const;

  // The entry under exactly this key, if there is one.
  const AssetEntry* find(std::string_view key) const;

  std::span<const PolicyHash> globalHashes() const { return table_.globalHashes; }
  std::span<const PageHashes> pageHashes() const { return table_.pageHashes; }

 private:
  AssetTable table_;
};

// Decompresses one whole brotli stream into a buffer first sized to
// `sizeHint`. Trailing bytes after the stream's end count as a bad stream.
std::optional<Bytes> decompressStream(std::span<const std::uint8_t> stream, std::size_t sizeHint);

}  // namespace ulmok::content
