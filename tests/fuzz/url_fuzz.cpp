// URL parsing: no crash, and what parses writes itself out as a URL that
// parses back to the same serialization, with a host free of the characters
// the URL rules forbid there.
#include <string>

#include "fuzz_input.hpp"
#include "support/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto url = ulmok::parseUrl(ulmok::fuzz::textOf(data, size));
  if (!url) return 0;
  const std::string text = url->text();
  const auto again = ulmok::parseUrl(text);
  ULMOK_FUZZ_CHECK(again && again->text() == text);
  ULMOK_FUZZ_CHECK(again->host == url->host && again->port == url->port && again->origin() == url->origin());
  for (const char c : url->host) {
    ULMOK_FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
    ULMOK_FUZZ_CHECK(std::string_view("#/?@\\^|<>").find(c) == std::string_view::npos);
  }
  if (ulmok::isSpecialScheme(url->scheme) && url->scheme != "file") ULMOK_FUZZ_CHECK(!url->host.empty());
  // Printable ASCII only (an opaque path may hold blanks).
  for (const char c : text)
    ULMOK_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
  return 0;
}
