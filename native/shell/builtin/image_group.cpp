/*
 * Turns raw pixels, encoded bytes or image files into images that a page refers to by number, and
 * reads them back. Images are stored in the resource table under the caller's webview label, and
 * lookups pass the same label. Raw pixels are checked and stored on the calling thread, while
 * files are read and encoded data decoded on the worker pool. A path goes through two pool jobs,
 * one to read and one to decode. The initialize methods have to run first, as they set the
 * pointers used.
 */
#include "shell/builtin/image_group.hpp"

#include "shell/worker_pool.hpp"
#include "support/args.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace ulmok::shell {
namespace {

Result<ResourceId> resourceId(const Call& call) {
  ULMOK_TRY(const std::uint64_t id, args::requiredUnsigned(call.payload(), call.command(), "rid", UINT32_MAX, "u32"));
  return static_cast<ResourceId>(id);
}

Result<std::uint32_t> side(const Call& call, std::string_view key) {
  ULMOK_TRY(const std::uint64_t value,
            args::requiredUnsigned(call.payload(), call.command(), key, kMaxImageSide, "u32 up to 16384"));
  return static_cast<std::uint32_t>(value);
}

// An empty result from readFile means success; its error cases each become a message with the path
// in it.
Result<Bytes> readImageFile(const std::string& path) {
  Bytes bytes;
  const auto error = files::readFile(path, kMaxImageFileBytes, bytes);
  if (!error) return bytes;
  if (*error == files::ReadError::CannotOpen) {
    return makeError(concat({"cannot read the image file ", path}));
  }
  if (*error == files::ReadError::TooLarge) {
    return makeError(concat({"the image file ", path, " is too large (at most ", kMaxImageFileBytes, " bytes)"}));
  }
  return makeError(concat({"cannot read the image file ", path}));
}

}  // namespace

Result<void> ImageGroup::initialize(const Json*, GroupHost& host) {
  platform_ = &host.platform();
  resources_ = &host.resources();
  pool_ = &host.pool();
  return {};
}

Result<std::shared_ptr<ImageResource>> ImageGroup::image(const Call& call) const {
  ULMOK_TRY(const ResourceId id, resourceId(call));
  return resources_->get<ImageResource>(call.caller().webviewLabel, id);
}

void ImageGroup::fromRgba(Call call) {
  call.settle([&]() -> Result<Json> {
    ULMOK_TRY(const std::uint32_t width, side(call, "width"));
    ULMOK_TRY(const std::uint32_t height, side(call, "height"));
    ULMOK_TRY(Bytes rgba, args::requiredByteList(call.payload(), call.command(), "rgba"));
    // Four bytes a pixel, so 2 × 3 pixels need 2 * 3 * 4 = 24. The pixel limit is tested first, so
    // too large an image is refused for its size even if its bytes match.
    const std::uint64_t expected = std::uint64_t{width} * height * 4;
    if (std::uint64_t{width} * height > kMaxImagePixels) {
      return args::invalidArgsError(call.command(), "width",
                                    concat({"the image has more than ", kMaxImagePixels, " pixels"}));
    }
    if (rgba.size() != expected) {
      return args::invalidArgsError(
          call.command(), "rgba",
          concat({"expected ", expected, " bytes (4 × ", width, " × ", height, "), got ", rgba.size()}));
    }
    auto resource = std::make_shared<ImageResource>(RgbaImage{width, height, std::move(rgba)});
    ULMOK_TRY(const ResourceId id, resources_->insert(call.caller().webviewLabel, std::move(resource)));
    return Json(id);
  }());
}

void ImageGroup::fromBytes(Call call) {
  // The file's bytes as the whole payload, or as the member `bytes`.
  if (const auto* raw = std::get_if<Bytes>(&call.payload())) {
    // `raw` points into the call's payload, so the bytes are copied out before the call is moved
    // away.
    Bytes encoded = *raw;
    decodeAndStore(std::move(call), std::move(encoded));
    return;
  }
  auto bytes = args::requiredByteList(call.payload(), call.command(), "bytes");
  if (!bytes) {
    call.reject(bytes.failure());
    return;
  }
  decodeAndStore(std::move(call), std::move(*bytes));
}

void ImageGroup::fromPath(Call call) {
  auto path = args::requiredString(call.payload(), call.command(), "path");
  if (!path) {
    call.reject(path.failure());
    return;
  }
  pool_->post([this, call = std::move(call), path = std::move(*path)] {
    rejectOnThrow(call, [&] {
      auto bytes = readImageFile(path);
      if (!bytes) {
        call.reject(bytes.failure());
        return;
      }
      // The lambda is not mutable, so `call` is const here and a copy of it goes on to the second
      // job.
      decodeAndStore(call, std::move(*bytes));
    });
  });
}

void ImageGroup::decodeAndStore(Call call, Bytes encoded) {
  auto decoder = platform_->imageDecoder();
  // Tested before posting, so without a decoder the call is rejected at once and no decoding job
  // is queued.
  if (!decoder) {
    call.reject(makeError("no image decoder is available here"));
    return;
  }
  pool_->post([this, call = std::move(call), encoded = std::move(encoded), decoder = std::move(decoder)] {
    rejectOnThrow(call, [&] {
      call.settle([&]() -> Result<Json> {
        // The decoder checks the size, and the page's allowance, before the
        // pixels exist; the allowance again when they are stored, as another
        // decode may have taken it meanwhile.
        ULMOK_TRY(RgbaImage decoded, decoder->decode(encoded, resources_->room(call.caller().webviewLabel)));
        auto resource = std::make_shared<ImageResource>(std::move(decoded));
        ULMOK_TRY(const ResourceId id, resources_->insert(call.caller().webviewLabel, std::move(resource)));
        return Json(id);
      }());
    });
  });
}

void ImageGroup::rgba(Call call) {
  call.settle([&]() -> Result<Json> {
    ULMOK_TRY(const auto found, image(call));
    // The pixels leave as one binary value and not as a list of numbers; the image stays in the
    // table.
    return Json::binary(found->image().rgba);
  }());
}

void ImageGroup::size(Call call) {
  call.settle([&]() -> Result<Json> {
    ULMOK_TRY(const auto found, image(call));
    return Json{{"width", found->image().width}, {"height", found->image().height}};
  }());
}

Result<void> ResourcesGroup::initialize(const Json*, GroupHost& host) {
  resources_ = &host.resources();
  return {};
}

// Works on the id alone and does not ask for a type, so images and menus are closed alike.
void ResourcesGroup::close(Call call) {
  call.settle([&]() -> Result<void> {
    ULMOK_TRY(const ResourceId id, resourceId(call));
    return resources_->close(call.caller().webviewLabel, id);
  }());
}

}  // namespace ulmok::shell
