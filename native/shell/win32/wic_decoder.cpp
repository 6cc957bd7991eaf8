// Page bytes only ever reach the PNG, JPEG and ICO decoders: the format is
// told by its signature and that one decoder is created by its container
// format, so no other codec installed on the system sees them.
#include "shell/win32/wic_decoder.hpp"

#include <initguid.h>
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <string>

#include "support/text.hpp"

namespace ulmok::shell::win32 {
namespace {

// Owns one COM reference and releases it on destruction, so each early return in decode gives back
// what was acquired. Copying is deleted because a second owner would release the same reference
// twice.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  T* operator->() const { return pointer_; }
  T* get() const { return pointer_; }
  // Lets a create call store its result here. A pointer already held is not released first, so
  // pass this only while the object is empty.
  T** out() { return &pointer_; }

 private:
  T* pointer_ = nullptr;
};

// COM for the calling thread (a pool thread), for as long as one decode runs.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    // S_FALSE, for a thread already initialised in this mode, counts as success and must be
    // balanced too. A failure such as RPC_E_CHANGED_MODE added no reference, so uninitialising
    // then would undo someone else's.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

// Returns null and leaves name untouched when no signature matches. Input shorter than a
// signature, even empty, fails the size test before any byte is compared.
const GUID* containerFor(std::span<const std::uint8_t> bytes, const char*& name) {
  const auto startsWith = [&](std::initializer_list<std::uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
  };
  if (startsWith({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
    name = "png";
    return &GUID_ContainerFormatPng;
  }
  if (startsWith({0xFF, 0xD8, 0xFF})) {
    name = "jpeg";
    return &GUID_ContainerFormatJpeg;
  }
  if (startsWith({0x00, 0x00, 0x01, 0x00})) {
    name = "ico";
    return &GUID_ContainerFormatIco;
  }
  return nullptr;
}

// Two characters of prefix, eight digits and the terminator take 11 of the 16 bytes.
std::string hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
  return text;
}

// Has no fields: each decode builds its own COM objects, so calls share no state through the
// decoder.
class WicDecoder final : public ImageDecoder {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t> encoded, std::uint64_t room) const override {
    const char* type = nullptr;
    const GUID* container = containerFor(encoded, type);
    if (container == nullptr) return makeError("the image is not a PNG, JPEG or ICO file");
    // The stream takes its length as a DWORD, and the cast below would drop the high bits of a
    // larger size.
    if (encoded.size() > UINT32_MAX) return makeError("the image file is too large");
    // Declared before the COM pointers so that it is destroyed after them: their Release calls
    // must come before CoUninitialize.
    const ComScope com;
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.out()));
    if (FAILED(hr)) return makeError(concat({"the system's image decoders are not available: ", hex(hr)}));
    const auto undecodable = [type](HRESULT code) {
      return makeError(concat({"the ", type, " image cannot be decoded: ", hex(code)}));
    };
    ComPtr<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(stream.out()))) return undecodable(hr);
    // The stream only reads the bytes, which outlive it.
    if (FAILED(
            hr = stream->InitializeFromMemory(const_cast<BYTE*>(encoded.data()), static_cast<DWORD>(encoded.size())))) {
      return undecodable(hr);
    }
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(hr = factory->CreateDecoder(*container, nullptr, decoder.out()))) return undecodable(hr);
    if (FAILED(hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand))) return undecodable(hr);
    UINT frames = 0;
    if (FAILED(hr = decoder->GetFrameCount(&frames)) || frames == 0) return undecodable(hr);
    // An icon holds several sizes: the largest is the image.
    UINT best = 0;
    UINT bestWidth = 0;
    UINT bestHeight = 0;
    for (UINT index = 0; index < frames; ++index) {
      ComPtr<IWICBitmapFrameDecode> frame;
      UINT width = 0;
      UINT height = 0;
      if (FAILED(hr = decoder->GetFrame(index, frame.out())) || FAILED(hr = frame->GetSize(&width, &height))) {
        return undecodable(hr);
      }
      // Widening to 64 bits keeps the area from wrapping: 65536 x 65536 would be 0 in 32 bits.
      // Frames of 16x16, 48x48 and 32x32 give 256, 2304 and 1024, so index 1 wins. On a tie the
      // earlier frame stays.
      if (std::uint64_t{width} * height > std::uint64_t{bestWidth} * bestHeight) {
        best = index;
        bestWidth = width;
        bestHeight = height;
      }
    }
    // Runs before the pixel buffer is allocated, as the dimensions come from the file.
    if (auto fits = checkImageSize(bestWidth, bestHeight, room); !fits) return std::move(fits).failure();
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(hr = decoder->GetFrame(best, frame.out()))) return undecodable(hr);
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(hr = factory->CreateFormatConverter(converter.out()))) return undecodable(hr);
    if (FAILED(hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr,
                                          0.0, WICBitmapPaletteTypeCustom))) {
      return undecodable(hr);
    }
    // Four bytes per pixel, so 48x48 needs 9216. The size_t operand comes first so the whole
    // product is computed in that type.
    RgbaImage image{bestWidth, bestHeight, Bytes(std::size_t{bestWidth} * bestHeight * 4)};
    // A null rectangle copies the whole frame. The stride is exactly width times 4, 192 for a
    // width of 48, so rows are packed without padding.
    if (FAILED(hr = converter->CopyPixels(nullptr, bestWidth * 4, static_cast<UINT>(image.rgba.size()),
                                          image.rgba.data()))) {
      return undecodable(hr);
    }
    return image;
  }
};

}  // namespace

std::shared_ptr<const ImageDecoder> makeWicDecoder() { return std::make_shared<WicDecoder>(); }

}  // namespace ulmok::shell::win32
