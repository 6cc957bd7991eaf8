// Percent-decoding of URL text and repair of byte strings into valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ulmok {

// Each "%" followed by two hexadecimal digits becomes that byte; any other
// "%" stays as it is. The result is bytes, not necessarily UTF-8.
std::string percentDecode(std::string_view text);

bool isValidUtf8(std::string_view bytes);

// Reads the bytes as UTF-8 and replaces each maximal invalid subpart (as the
// Unicode standard recommends, and as browsers do) with U+FFFD.
std::string toValidUtf8(std::string_view bytes);

}  // namespace ulmok
