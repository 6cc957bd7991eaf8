// SHA-256 digests: content-security-policy hashes of page scripts and the
// digests that the maintainer tools print. Standard library only, so that
// the build-time generators can compile it for the build machine too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ulmok {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental hashing, for input that arrives in pieces.
class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> data);
  void update(std::string_view text);
  // Ends the message; the object must not be updated afterwards.
  Sha256Digest finish();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t totalBytes_ = 0;
};

Sha256Digest sha256(std::span<const std::uint8_t> data);
Sha256Digest sha256(std::string_view text);

// Lower-case hexadecimal, two digits per byte.
std::string toHex(std::span<const std::uint8_t> bytes);

}  // namespace ulmok
