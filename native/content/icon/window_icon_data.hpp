// The pixels of the default window icon, defined by the source that the build
// generates from the 32-pixel icon image. Private to this library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ulmok::content::generated {

inline constexpr std::uint32_t kWindowIconWidth = 32;
inline constexpr std::uint32_t kWindowIconHeight = 32;
inline constexpr std::size_t kWindowIconBytes = std::size_t{kWindowIconWidth} * kWindowIconHeight * 4;

// A generated image of another size fails to compile against this bound.
extern const std::uint8_t kWindowIconPixels[kWindowIconBytes];

}  // namespace ulmok::content::generated
