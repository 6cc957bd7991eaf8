// The default window icon: its size, its pixels against an independent decode
// of the 32-pixel icon image, and its diagnostic form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "content/icon/window_icon.hpp"
#include "icon_reference.hpp"

namespace ulmok::content {
namespace {

TEST(DefaultWindowIcon, IsThirtyTwoSquareWithFourBytesPerPixel) {
  const WindowIcon icon = defaultWindowIcon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  EXPECT_EQ(icon.pixels.size(), std::size_t{4096});
}

TEST(DefaultWindowIcon, EqualsTheDecodedThirtyTwoPixelImage) {
  const WindowIcon icon = defaultWindowIcon();
  ASSERT_EQ(icon.width, testing::kReferenceWidth);
  ASSERT_EQ(icon.height, testing::kReferenceHeight);
  ASSERT_EQ(icon.pixels.size(), testing::kReferencePixels.size());
  // Report the first differing pixel by position: a filter or row-order fault
  // shows up as a shifted or smeared row.
  const auto [ours, theirs] = std::mismatch(icon.pixels.begin(), icon.pixels.end(), testing::kReferencePixels.begin());
  if (ours != icon.pixels.end()) {
    const auto offset = static_cast<std::size_t>(ours - icon.pixels.begin());
    ADD_FAILURE() << "pixel (" << (offset / 4) % icon.width << ", " << offset / 4 / icon.width << ") channel "
                  << offset % 4 << ": " << int{*ours} << " != " << int{*theirs};
  }
}

TEST(DefaultWindowIcon, EveryPixelIsOpaqueGreyAndTheMarkIsDrawn) {
  const WindowIcon icon = defaultWindowIcon();
  ASSERT_EQ(icon.pixels.size() % 4, 0u);
  std::size_t black = 0;
  std::size_t white = 0;
  for (std::size_t i = 0; i < icon.pixels.size(); i += 4) {
    const std::uint8_t r = icon.pixels[i];
    const std::uint8_t g = icon.pixels[i + 1];
    const std::uint8_t b = icon.pixels[i + 2];
    const std::uint8_t a = icon.pixels[i + 3];
    ASSERT_TRUE(r == g && g == b && a == 255)
        << "pixel " << i / 4 << " is " << int{r} << "," << int{g} << "," << int{b} << "," << int{a};
    black += r == 0 ? 1 : 0;
    white += r == 255 ? 1 : 0;
  }
  // A white mark on a black square: the square dominates, the mark is there.
  EXPECT_GT(black, icon.pixels.size() / 4 / 2);
  EXPECT_GT(white, 0u);
  // The corners belong to the square.
  for (const std::size_t pixel : {std::size_t{0}, std::size_t{31}, std::size_t{31 * 32}, std::size_t{32 * 32 - 1}}) {
    EXPECT_EQ(icon.pixels[pixel * 4], 0) << "corner pixel " << pixel;
  }
}

TEST(DefaultWindowIcon, IsBorrowedNotCopied) {
  EXPECT_EQ(defaultWindowIcon().pixels.data(), defaultWindowIcon().pixels.data());
}

TEST(WindowIconToJson, ReportsSizeAndByteCountInOrder) {
  EXPECT_EQ(windowIconToJson(defaultWindowIcon()).dump(), R"({"width":32,"height":32,"bytes":4096})");

  static constexpr std::uint8_t kTwoPixels[8] = {};
  const WindowIcon small{2, 1, kTwoPixels};
  EXPECT_EQ(windowIconToJson(small).dump(), R"({"width":2,"height":1,"bytes":8})");
}

}  // namespace
}  // namespace ulmok::content
