// Base64 decoding of the bytes a page sends: what decodes encodes back to text
// that decodes to the same bytes.
#include <string>

#include "fuzz_input.hpp"
#include "support/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = ulmok::base64Decode(ulmok::fuzz::textOf(data, size));
  if (decoded) {
    const std::string encoded = ulmok::base64Encode(*decoded);
    const auto again = ulmok::base64Decode(encoded);
    ULMOK_FUZZ_CHECK(again && *again == *decoded);
  }
  const std::string encoded = ulmok::base64Encode({data, size});
  const auto back = ulmok::base64Decode(encoded);
  ULMOK_FUZZ_CHECK(back && back->size() == size && std::equal(back->begin(), back->end(), data));
  return 0;
}
