#include "support/json.hpp"

#include <string>

namespace ulmok {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The deepest nesting of arrays and objects in `text`, stopping as soon as it
// passes `limit`. Brackets inside strings do not count. Malformed text is
// scanned all the same; the parser reports what is wrong with it.
std::size_t nestingDepth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

}  // namespace

Result<Json> parseJsonBounded(std::string_view text, std::size_t maxDepth, std::size_t maxBytes) {
  if (text.size() > maxBytes) {
    return makeError("JSON text too large: " + std::to_string(text.size()) + " bytes, at most " +
                         std::to_string(maxBytes) + " allowed",
                     ErrorCode::InvalidArgument);
  }
  // The library ends its input at a NUL byte and skips a byte-order mark at
  // the start. Neither belongs in JSON text (a NUL inside a string must be
  // escaped, and a mark is no blank; elsewhere outside a string the parser
  // refuses it itself): refusing both makes the parse read every byte it is
  // given, and only those, wherever the text was cut from.
  if (text.find('\0') != std::string_view::npos || text.starts_with(kByteOrderMark)) {
    return makeError(std::string(kInvalidJsonText), ErrorCode::InvalidArgument);
  }
  // Checked before parsing, in one cheap pass: the parser's own per-value
  // callback would cost more than the parse of a typical bridge message.
  if (nestingDepth(text, maxDepth) > maxDepth) {
    return makeError("JSON text nested too deeply: at most " + std::to_string(maxDepth) + " levels allowed",
                     ErrorCode::InvalidArgument);
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception&) {
    // The library's message quotes the input: a caller never sees it.
    return makeError(std::string(kInvalidJsonText), ErrorCode::InvalidArgument);
  }
}

}  // namespace ulmok
