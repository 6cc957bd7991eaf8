/*
 * Appends typed parts to a string one by one; joining is the same append onto an empty string.
 */
#include "support/text.hpp"

#include <charconv>

namespace ulmok {

void TextPart::appendTo(std::string& out) const {
  switch (kind_) {
    case Kind::Text:
      out += text_;
      return;
    case Kind::Character:
      out += character_;
      return;
    // `magnitude_` holds the absolute value, so only the sign is written before the digits.
    case Kind::Negative:
      out += '-';
      [[fallthrough]];
    case Kind::Number: {
      // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so to_chars always
      // has room.
      char digits[20];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, magnitude_).ptr);
      return;
    }
  }
}

void appendText(std::string& out, std::initializer_list<TextPart> parts) {
  for (const TextPart& part : parts) part.appendTo(out);
}

std::string concat(std::initializer_list<TextPart> parts) {
  std::string text;
  appendText(text, parts);
  return text;
}

}  // namespace ulmok
