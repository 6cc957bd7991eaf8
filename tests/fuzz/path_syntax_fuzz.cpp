// Path syntax in both styles: the written form of a path's parts reads back
// as the same parts, and the absolute normal form of a path holds no ".."
// once it is fully qualified.
#include <string>

#include "fuzz_input.hpp"
#include "support/path_text.hpp"

using namespace ulmok::files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path = ulmok::fuzz::textOf(data, size);
  for (const PathStyle style : {PathStyle::Posix, PathStyle::Windows}) {
    const PathParts parts = splitPath(path, style);
    const std::string written = joinPath(parts, style);
    ULMOK_FUZZ_CHECK(splitPath(written, style) == parts);
    const PathParts base = splitPath(style == PathStyle::Windows ? "C:\\work\\here" : "/work/here", style);
    const PathParts absolute = makeAbsolute(parts, base, style);
    ULMOK_FUZZ_CHECK(isFullyQualified(absolute, style));
    for (const auto& component : absolute.components) ULMOK_FUZZ_CHECK(component != "..");
    const std::string normal = joinPath(absolute, style);
    ULMOK_FUZZ_CHECK(splitPath(normal, style) == absolute);
  }
  return 0;
}
