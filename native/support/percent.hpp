// Percent-decoding of URL text and repair of byte strings into valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ulmok {

// Each "%" followed by two hexadecimal digits becomes that byte; any other
// "%" stays as it is. The result is bytes, not necessarily UTF-8. With
// `keepSlash`, an encoded "/" stays encoded (as "%2F"): it is part of a
// path's segment, not a separator.
std::string percentDecode(std::string_view text, bool keepSlash = false);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hexDigitValue(char c);

// The length of the well-formed UTF-8 sequence at `pos` (1 for an ASCII
// byte), or 0 when none starts there; then `invalidLength` is the length of
// the maximal subpart to replace (at least 1; a sequence cut short by the end
// counts as such a subpart).
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t pos, std::size_t& invalidLength);

bool isValidUtf8(std::string_view bytes);

// Reads the bytes as UTF-8 and replaces each maximal invalid subpart (as the
// Unicode standard recommends, and as browsers do) with U+FFFD.
std::string toValidUtf8(std::string_view bytes);

}  // namespace ulmok
