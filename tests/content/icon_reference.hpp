// The 32-pixel icon image as decoded at build time by an independent PNG
// decoder, for comparison with the compiled window icon.
#pragma once

#include <cstdint>
#include <span>

namespace ulmok::content::testing {

extern const std::uint32_t kReferenceWidth;
extern const std::uint32_t kReferenceHeight;
extern const std::span<const std::uint8_t> kReferencePixels;

}  // namespace ulmok::content::testing
