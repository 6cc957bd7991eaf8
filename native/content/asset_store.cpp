/*
 * Finds assets by key in a fixed table and decodes them on demand. readAsset relies on find, which
 * confirms the perfect hash's candidate, and hands the stored bytes to decompressStream.
 * listAssets and policyHashesFor return views into the table's storage, so that storage must
 * outlive their results. Nothing here changes the table.
 */
#include "content/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace ulmok::content {

std::optional<Bytes> decompressStream(std::span<const std::uint8_t> stream, std::size_t sizeHint) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  // The minimum keeps the doubling below working: a buffer of size zero would stay at zero.
  Bytes out(std::max<std::size_t>(sizeHint, 16));
  std::size_t availableIn = stream.size();
  const std::uint8_t* nextIn = stream.data();
  std::size_t written = 0;
  for (;;) {
    // Output space and position are worked out again on each pass, because resize may move the
    // buffer; the input position carries over.
    std::size_t availableOut = out.size() - written;
    std::uint8_t* nextOut = out.data() + written;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    written = out.size() - availableOut;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (availableIn != 0) return std::nullopt;
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // A 100-byte hint for 350 bytes of content grows to 200, then 400, and the result is cut
        // to 350.
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

const AssetEntry* AssetStore::find(std::string_view key) const {
  const std::uint32_t index = perfectHashCandidate(key, table_.seed, table_.displacements, table_.slots);
  // kEmptySlot is the largest 32-bit value, so this test also turns away empty slots.
  if (index >= table_.entries.size()) return nullptr;
  const AssetEntry& entry = table_.entries[index];
  // An unknown key can land on an occupied slot, so only this comparison proves a match.
  return entry.key == key ? &entry : nullptr;
}

std::optional<Bytes> AssetStore::readAsset(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return decompressStream(entry->stored, entry->stored.size());
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> AssetStore::listAssets() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  out.reserve(table_.entries.size());
  for (const AssetEntry& entry : table_.entries) out.emplace_back(entry.key, entry.stored);
  return out;
}

std::vector<PolicyHash> AssetStore::policyHashesFor(std::string_view key) const {
  std::vector<PolicyHash> out(table_.globalHashes.begin(), table_.globalHashes.end());
  // A page listed more than once contributes the hashes of each of its entries.
  for (const PageHashes& page : table_.pageHashes) {
    if (page.page == key) out.insert(out.end(), page.hashes.begin(), page.hashes.end());
  }
  return out;
}

}  // namespace ulmok::content
