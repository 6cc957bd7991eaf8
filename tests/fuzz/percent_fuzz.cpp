// Percent-decoding and UTF-8 repair of page text.
#include <algorithm>
#include <string>

#include "fuzz_input.hpp"
#include "support/percent.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = ulmok::fuzz::textOf(data, size);
  const std::string decoded = ulmok::percentDecode(text);
  // An escape turns three characters into one byte ("%41" becomes "A"), so decoding never
  // lengthens the text.
  ULMOK_FUZZ_CHECK(decoded.size() <= text.size());
  if (text.find('%') == std::string_view::npos) ULMOK_FUZZ_CHECK(decoded == text);
  // Keeping "/" encoded, the text's own "/" are the only ones.
  const std::string kept = ulmok::percentDecode(text, true);
  ULMOK_FUZZ_CHECK(kept.size() <= text.size());
  // "a%2Fb/c" must still count one "/" afterwards; decoding the escape would make it two.
  ULMOK_FUZZ_CHECK(std::count(kept.begin(), kept.end(), '/') == std::count(text.begin(), text.end(), '/'));
  const std::string repaired = ulmok::toValidUtf8(text);
  ULMOK_FUZZ_CHECK(ulmok::isValidUtf8(repaired));
  // Repair may change invalid text only.
  if (ulmok::isValidUtf8(text)) ULMOK_FUZZ_CHECK(repaired == text);
  return 0;
}
