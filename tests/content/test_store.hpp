// Asset stores made from a test's own files, for what the compiled table
// cannot show: corrupt streams, other file types, policy hashes of pages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/asset_store.hpp"
#include "content/perfect_hash.hpp"

namespace ulmok::content::testing {

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A brotli stream (RFC 7932) written without the library's encoder: a 22-bit
// window header, the content as uncompressed meta-blocks, an empty last one.
inline std::vector<std::uint8_t> uncompressedStream(std::string_view content) {
  std::vector<std::uint8_t> out;
  int bit = 0;
  const auto put = [&](std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (bit == 0) out.push_back(0);
      out.back() = static_cast<std::uint8_t>(out.back() | (((value >> i) & 1u) << bit));
      bit = (bit + 1) % 8;
    }
  };
  put(1, 1);
  put(22 - 17, 3);
  for (std::size_t pos = 0; pos < content.size(); pos += 65536) {
    const std::size_t length = std::min<std::size_t>(65536, content.size() - pos);
    put(0, 1);  // not the last meta-block
    put(0, 2);  // four length nibbles
    put(static_cast<std::uint32_t>(length - 1), 16);
    put(1, 1);  // uncompressed
    bit = 0;    // the bytes start on a byte boundary
    out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(pos),
               content.begin() + static_cast<std::ptrdiff_t>(pos + length));
  }
  put(1, 1);  // last
  put(1, 1);  // and empty
  return out;
}

// Owns its table; the store views it, so a TestStore never moves.
class TestStore {
 public:
  struct File {
    std::string key;
    std::vector<std::uint8_t> stored;
  };

  explicit TestStore(std::vector<File> files, std::vector<PolicyHash> globalHashes = {},
                     std::vector<std::pair<std::string, std::vector<PolicyHash>>> pageHashes = {})
      : files_(std::move(files)), globalHashes_(std::move(globalHashes)), pageHashLists_(std::move(pageHashes)) {
    std::vector<std::string_view> keys;
    for (const File& file : files_) {
      keys.push_back(file.key);
      entries_.push_back(AssetEntry{file.key, file.stored});
    }
    layout_ = *buildPerfectHash(keys);
    for (const auto& [page, hashes] : pageHashLists_) pages_.push_back(PageHashes{page, hashes});
    store_.emplace(AssetTable{entries_, layout_.seed, layout_.displacements, layout_.slots, globalHashes_, pages_});
  }
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;

  // Files given by content, each stored as an uncompressed stream.
  static std::vector<File> filesOf(std::vector<std::pair<std::string, std::string>> contents) {
    std::vector<File> files;
    for (auto& [key, content] : contents) files.push_back(File{key, uncompressedStream(content)});
    return files;
  }

  const AssetStore& store() const { return *store_; }

 private:
  std::vector<File> files_;
  std::vector<PolicyHash> globalHashes_;
  std::vector<std::pair<std::string, std::vector<PolicyHash>>> pageHashLists_;
  std::vector<AssetEntry> entries_;
  std::vector<PageHashes> pages_;
  PerfectHashLayout layout_;
  std::optional<AssetStore> store_;
};

}  // namespace ulmok::content::testing
