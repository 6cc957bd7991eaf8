// The JSON value model of the bridge, and bounded parsing of page input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace ulmok {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// What a page sends as a command's arguments: a JSON record, or raw bytes.
using Payload = std::variant<Json, Bytes>;

inline constexpr std::size_t kMaxJsonDepth = 128;
inline constexpr std::size_t kMaxJsonBytes = 64u * 1024u * 1024u;

// The one text of every JSON syntax error. The other failures of a bounded
// parse are "JSON text too large: <n> bytes, at most <m> allowed" and "JSON
// text nested too deeply: at most <m> levels allowed"; none repeats the input.
inline constexpr std::string_view kInvalidJsonText = "invalid JSON text";

// Parses text from outside the process, exactly the bytes given: a NUL byte
// anywhere and a UTF-8 byte-order mark outside a string (the start included)
// are errors; inside a string U+FEFF is a character like any other.
// Nesting deeper than `maxDepth` or text longer than `maxBytes` is an error,
// so hostile input can neither exhaust the stack of later recursive walks nor
// memory.
Result<Json> parseJsonBounded(std::string_view text, std::size_t maxDepth = kMaxJsonDepth,
                              std::size_t maxBytes = kMaxJsonBytes);

// Appends the compact JSON text of `value`: the text the library's serializer
// writes, with an ill-formed UTF-8 sequence in a string replaced by U+FFFD
// (as its replacing mode does), so text from pages never throws here.
void appendJson(std::string& out, const Json& value);
std::string jsonText(const Json& value);

// Appends `text` as a JSON string, quoted and escaped the same way.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace ulmok
