// The default window icon: the application icon's 32-pixel image as raw RGBA
// pixels, which the shell puts on windows that bring no icon of their own.
#pragma once

#include <cstdint>
#include <span>

#include "support/json.hpp"

namespace ulmok::content {

// Rows top to bottom, packed end to end, four bytes per pixel in the order
// red, green, blue, alpha. The pixels are borrowed from static storage.
struct WindowIcon {
  std::uint32_t width;
  std::uint32_t height;
  std::span<const std::uint8_t> pixels;
};

// The compiled-in icon (32 x 32, 4096 bytes); no copy is made.
WindowIcon defaultWindowIcon();

// {"width": W, "height": H, "bytes": N} for diagnostics.
ulmok::OrderedJson windowIconToJson(const WindowIcon& icon);

}  // namespace ulmok::content
