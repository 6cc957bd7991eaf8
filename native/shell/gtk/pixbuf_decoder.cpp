// Image decoding with GdkPixbuf. Page bytes only ever reach the PNG, JPEG
// and ICO loaders: the format is told by its signature, and the loader of
// that one format is asked for by name, so none of the library's other
// loaders (plugins among them) sees them.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "shell/gtk/gtk_platform_window.hpp"

#include "support/text.hpp"

namespace ulmok::shell::gtk {
namespace {

const char* loaderFor(std::span<const std::uint8_t> bytes) {
  const auto startsWith = [&](std::initializer_list<std::uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
  };
  if (startsWith({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "png";
  if (startsWith({0xFF, 0xD8, 0xFF})) return "jpeg";
  if (startsWith({0x00, 0x00, 0x01, 0x00})) return "ico";
  return nullptr;
}

std::uint32_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = length - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// The library's icon loader reads only bitmap entries, while icons of today
// keep their large sizes as embedded PNG files: when the largest entry of an
// icon is one, that PNG file is the image.
std::optional<std::span<const std::uint8_t>> largestPngEntry(std::span<const std::uint8_t> icon) {
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 16;
  if (icon.size() < kHeader) return std::nullopt;
  const std::size_t count = littleEndian(icon, 4, 2);
  if (icon.size() < kHeader + count * kEntry) return std::nullopt;
  std::optional<std::size_t> best;
  std::uint32_t bestArea = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kHeader + i * kEntry;
    // A size byte of 0 means 256.
    const std::uint32_t width = icon[entry] == 0 ? 256 : icon[entry];
    const std::uint32_t height = icon[entry + 1] == 0 ? 256 : icon[entry + 1];
    if (width * height > bestArea) {
      bestArea = width * height;
      best = entry;
    }
  }
  if (!best) return std::nullopt;
  const std::uint32_t length = littleEndian(icon, *best + 8, 4);
  const std::uint32_t offset = littleEndian(icon, *best + 12, 4);
  if (offset > icon.size() || length > icon.size() - offset) return std::nullopt;
  const auto data = icon.subspan(offset, length);
  if (loaderFor(data) == nullptr || std::string_view(loaderFor(data)) != "png") return std::nullopt;
  return data;
}

// Images that may not be made are refused before any pixels are allocated.
struct SizeCheck {
  std::uint64_t room;
  Result<void> verdict;
};

void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  // A refusal stands, whatever sizes a loader announces after it.
  if (check->verdict) {
    check->verdict = checkImageSize(static_cast<std::uint64_t>(std::max(width, 0)),
                                    static_cast<std::uint64_t>(std::max(height, 0)), check->room);
  }
  // The smallest allocation the loader can make; the result is refused.
  if (!check->verdict) gdk_pixbuf_loader_set_size(loader, 1, 1);
}

class PixbufDecoder final : public ImageDecoder {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t> encoded, std::uint64_t room) const override {
    const char* type = loaderFor(encoded);
    if (type != nullptr && std::string_view(type) == "ico") {
      if (const auto png = largestPngEntry(encoded)) {
        encoded = *png;
        type = "png";
      }
    }
    if (type == nullptr) return makeError("the image is not a PNG, JPEG or ICO file");
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
    if (loader == nullptr) {
      std::string text = concat({"no ", type, " decoder is available: ", (error ? error->message : "unknown")});
      g_clear_error(&error);
      return makeError(std::move(text));
    }
    SizeCheck check{room, {}};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &check);
    const bool written = gdk_pixbuf_loader_write(loader, encoded.data(), encoded.size(), &error) != FALSE;
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr) != FALSE;
    Result<RgbaImage> result = makeError("");
    if (!check.verdict) {
      result = std::move(check.verdict).failure();
    } else if (!written || !closed) {
      result = makeError(concat(
          {"the ", type, " image cannot be decoded: ", (error != nullptr ? error->message : "it is incomplete")}));
    } else if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
      result = toRgba(pixbuf);
    } else {
      result = makeError(concat({"the ", type, " image holds no picture"}));
    }
    g_clear_error(&error);
    g_object_unref(loader);
    return result;
  }

 private:
  static RgbaImage toRgba(GdkPixbuf* pixbuf) {
    RgbaImage image;
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    std::uint8_t* out = image.rgba.data();
    for (std::uint32_t y = 0; y < image.height; ++y) {
      const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const guint8* pixel = row + static_cast<std::ptrdiff_t>(x) * channels;
        *out++ = pixel[0];
        *out++ = pixel[1];
        *out++ = pixel[2];
        *out++ = alpha ? pixel[3] : 0xFF;
      }
    }
    return image;
  }
};

}  // namespace

std::shared_ptr<const ImageDecoder> makePixbufDecoder() { return std::make_shared<PixbufDecoder>(); }

}  // namespace ulmok::shell::gtk
