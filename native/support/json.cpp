#include "support/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "support/percent.hpp"
#include "support/text.hpp"

namespace ulmok {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An ASCII byte that a JSON string holds as it stands: not a control
// character below 0x20, nor '"' or '\\'.
bool plainInString(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Whether a decimal number whose conversion left the range of a double was
// too large (rather than too close to zero): the power of ten of its first
// significant digit decides. Only called on text the grammar accepted, with
// at least one digit other than zero.
bool decimalOverflows(std::string_view number) {
  std::size_t at = number.front() == '-' ? 1 : 0;
  std::int64_t magnitude = 0;  // the power of ten of the first significant digit, plus one
  bool significant = false;
  for (; at < number.size() && isDigit(number[at]); ++at) {
    significant = significant || number[at] != '0';
    if (significant) ++magnitude;
  }
  if (at < number.size() && number[at] == '.') {
    for (++at; at < number.size() && isDigit(number[at]); ++at) {
      if (significant) continue;
      if (number[at] != '0') {
        significant = true;
      } else {
        --magnitude;
      }
    }
  }
  std::int64_t exponent = 0;
  if (at < number.size()) {
    ++at;  // 'e' or 'E'
    const bool negative = number[at] == '-';
    if (number[at] == '-' || number[at] == '+') ++at;
    // Saturates: any exponent this large settles the question alone.
    for (; at < number.size(); ++at)
      exponent = std::min<std::int64_t>(exponent * 10 + (number[at] - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

// A strict reader of RFC 8259 JSON into the library's values. It accepts
// exactly what the library's own parser accepts and reads it to the same
// values (numbers take the same integer, unsigned or floating types; a later
// duplicate key replaces an earlier one), without the library's exceptions or
// its token buffers. Numbers are read the same in every locale. Every byte
// given is read: a NUL byte or a byte-order mark outside a string is no JSON,
// where the library would stop at the one and skip the other at the start.
class Reader {
 public:
  Reader(std::string_view text, std::size_t maxDepth)
      : at_(text.data()), end_(text.data() + text.size()), maxDepth_(maxDepth) {}

  bool document(Json& out) {
    skipBlank();
    if (!value(out, 0)) return false;
    skipBlank();
    return at_ == end_;
  }

  // Whether the read stopped at an array or object nested deeper than allowed.
  bool tooDeep() const { return tooDeep_; }

 private:
  bool eat(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  void skipBlank() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool word(std::string_view text) {
    if (static_cast<std::size_t>(end_ - at_) < text.size() || std::string_view(at_, text.size()) != text) return false;
    at_ += text.size();
    return true;
  }

  bool value(Json& out, std::size_t depth) {
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        return container(out, depth + 1, true);
      case '[':
        return container(out, depth + 1, false);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        out = true;
        return word("true");
      case 'f':
        out = false;
        return word("false");
      case 'n':
        out = nullptr;
        return word("null");
      default:
        return number(out);
    }
  }

  // An object or an array: its members, separated by commas, up to the
  // closing bracket.
  bool container(Json& out, std::size_t depth, bool isObject) {
    if (depth > maxDepth_) {
      tooDeep_ = true;
      return false;
    }
    ++at_;
    const char close = isObject ? '}' : ']';
    out = isObject ? Json::object() : Json::array();
    skipBlank();
    if (eat(close)) return true;
    std::string key;
    for (;;) {
      skipBlank();
      if (isObject) {
        key.clear();
        if (at_ == end_ || *at_ != '"' || !string(key)) return false;
        skipBlank();
        if (!eat(':')) return false;
        skipBlank();
        Json member;
        if (!value(member, depth)) return false;
        out.get_ref<Json::object_t&>().insert_or_assign(std::move(key), std::move(member));
      } else if (!value(out.get_ref<Json::array_t&>().emplace_back(), depth)) {
        return false;
      }
      skipBlank();
      if (eat(',')) continue;
      return eat(close);
    }
  }

  // Four hexadecimal digits after "\u".
  bool hex4(std::uint32_t& code) {
    if (end_ - at_ < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexDigitValue(*at_++);
      if (digit < 0) return false;
      code = code << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  bool escape(std::string& out) {
    if (at_ == end_) return false;
    switch (*at_++) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u': {
        std::uint32_t code = 0;
        if (!hex4(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
          std::uint32_t low = 0;
          if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
        return true;
      }
      default:
        return false;
    }
  }

  // One well-formed UTF-8 sequence of two to four bytes, its lead byte first.
  bool multibyte(std::string& out) {
    std::size_t invalidLength = 0;
    const std::size_t length =
        utf8SequenceAt(std::string_view(at_, static_cast<std::size_t>(end_ - at_)), 0, invalidLength);
    if (length == 0) return false;
    out.append(at_, length);
    at_ += length;
    return true;
  }

  bool string(std::string& out) {
    ++at_;
    for (;;) {
      const char* run = at_;
      while (at_ != end_ && plainInString(*at_)) ++at_;
      out.append(run, at_);
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        ++at_;
        if (!escape(out)) return false;
      } else if (c < 0x20 || !multibyte(out)) {
        return false;
      }
    }
  }

  void digits() {
    while (at_ != end_ && isDigit(*at_)) ++at_;
  }

  bool number(Json& out) {
    const char* start = at_;
    const bool negative = eat('-');
    if (at_ == end_ || !isDigit(*at_)) return false;
    if (!eat('0')) digits();
    bool integral = true;
    if (eat('.')) {
      if (at_ == end_ || !isDigit(*at_)) return false;
      digits();
      integral = false;
    }
    if (eat('e') || eat('E')) {
      if (!eat('+')) eat('-');
      if (at_ == end_ || !isDigit(*at_)) return false;
      digits();
      integral = false;
    }
    // An integer out of range of its type is read as a double, as the library does.
    if (integral && negative) {
      std::int64_t whole = 0;
      if (std::from_chars(start, at_, whole).ec == std::errc()) {
        out = whole;
        return true;
      }
    } else if (integral) {
      std::uint64_t whole = 0;
      if (std::from_chars(start, at_, whole).ec == std::errc()) {
        out = whole;
        return true;
      }
    }
    double real = 0;
    const auto converted = std::from_chars(start, at_, real);
    if (converted.ec == std::errc::result_out_of_range) {
      // Too large is an error; too small reads as zero of its sign.
      if (decimalOverflows(std::string_view(start, static_cast<std::size_t>(at_ - start)))) return false;
      real = negative ? -0.0 : 0.0;
    } else if (converted.ec != std::errc() || converted.ptr != at_ || !std::isfinite(real)) {
      return false;
    }
    out = real;
    return true;
  }

  const char* at_;
  const char* end_;
  std::size_t maxDepth_;
  bool tooDeep_ = false;
};

}  // namespace

Result<Json> parseJsonBounded(std::string_view text, std::size_t maxDepth, std::size_t maxBytes) {
  if (text.size() > maxBytes) {
    return makeError(concat({"JSON text too large: ", text.size(), " bytes, at most ", maxBytes, " allowed"}));
  }
  // Nesting is bounded while reading, so the recursion of the reader and of
  // any later walk of the value stays shallow.
  Reader reader(text, maxDepth);
  Json value;
  if (!reader.document(value)) {
    if (reader.tooDeep()) {
      return makeError(concat({"JSON text nested too deeply: at most ", maxDepth, " levels allowed"}));
    }
    return makeError(std::string(kInvalidJsonText));
  }
  return value;
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t run = at;
    while (run < text.size() && plainInString(text[run])) ++run;
    out.append(text.data() + at, run - at);
    at = run;
    if (at == text.size()) break;
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      // An ill-formed sequence becomes one U+FFFD and the byte that ended it
      // is read again, as the library's replacing serializer does.
      std::size_t invalidLength = 0;
      if (const std::size_t length = utf8SequenceAt(text, at, invalidLength); length != 0) {
        out.append(text.data() + at, length);
        at += length;
      } else {
        out += "\xEF\xBF\xBD";
        at += invalidLength;
      }
      continue;
    }
    ++at;
    // The characters with a short escape, each followed by its letter; any
    // other control character is written as \u00XX.
    constexpr std::string_view kShortEscapes = "\"\"\\\\\bb\ff\nn\rr\tt";
    constexpr char kHex[] = "0123456789abcdef";
    out += '\\';
    if (const auto found = kShortEscapes.find(static_cast<char>(c));
        found != std::string_view::npos && found % 2 == 0) {
      out += kShortEscapes[found + 1];
    } else {
      const char code[] = {'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(code, sizeof code);
    }
  }
  out += '"';
}

void appendJson(std::string& out, const Json& value) {
  char number[64];
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      const char* separator = "";
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        out += separator;
        separator = ",";
        appendJsonString(out, key);
        out += ':';
        appendJson(out, member);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      const char* separator = "";
      for (const Json& item : value.get_ref<const Json::array_t&>()) {
        out += separator;
        separator = ",";
        appendJson(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      appendJsonString(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::binary: {
      const auto& binary = value.get_binary();
      out += "{\"bytes\":[";
      const char* separator = "";
      for (const std::uint8_t byte : binary) {
        out += separator;
        separator = ",";
        out += std::to_string(byte);
      }
      out += "],\"subtype\":";
      out += binary.has_subtype() ? std::to_string(binary.subtype()) : "null";
      out += '}';
      return;
    }
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out.append(number, std::to_chars(number, number + sizeof number, value.get<std::int64_t>()).ptr);
      return;
    case Json::value_t::number_unsigned:
      out.append(number, std::to_chars(number, number + sizeof number, value.get<std::uint64_t>()).ptr);
      return;
    case Json::value_t::number_float: {
      const double real = value.get<double>();
      if (!std::isfinite(real)) {
        out += "null";
        return;
      }
      // The library's own shortest form, so that the text is the one its
      // serializer writes ("1.0", "1e+100").
      out.append(number, nlohmann::detail::to_chars(number, number + sizeof number, real));
      return;
    }
    case Json::value_t::discarded:
      out += "<discarded>";
      return;
    case Json::value_t::null:
      out += "null";
      return;
  }
}

std::string jsonText(const Json& value) {
  std::string text;
  appendJson(text, value);
  return text;
}

}  // namespace ulmok
