// Decoding of command arguments from a page's payload, with the exact
// invalid-arguments texts that pages receive. Every command uses this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace ulmok::args {

// "null", "sequence", "map", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"text\"".
std::string describe(const Json& value);

// "invalid type: <describe(found)>, expected <expected>"
std::string invalidType(const Json& found, std::string_view expected);
// "invalid value: <describe(found)>, expected <expected>"
std::string invalidValue(const Json& found, std::string_view expected);

// "invalid args `key` for command `command`: detail"
std::string invalidArgs(std::string_view command, std::string_view key, std::string_view detail);
// The same text as an error with the invalid-argument code.
Error invalidArgsError(std::string_view command, std::string_view key, std::string_view detail);

// A required string member.
Result<std::string> requiredString(const Payload& payload, std::string_view command, std::string_view key);

// A member that may be absent or null (no value), or a string.
Result<std::optional<std::string>> optionalString(const Payload& payload, std::string_view command,
                                                  std::string_view key);

// A required array whose every element is a string.
Result<std::vector<std::string>> requiredStringList(const Payload& payload, std::string_view command,
                                                    std::string_view key);

// A required non-negative integer no greater than `max`; `expected` names
// the type in the texts ("u16", "u64"). A negative or too large integer is
// "invalid value: integer `-1`, expected u16", any other value an invalid type.
Result<std::uint64_t> requiredUnsigned(const Payload& payload, std::string_view command, std::string_view key,
                                       std::uint64_t max, std::string_view expected);

// A required number, integer or not ("f64" in the texts).
Result<double> requiredNumber(const Payload& payload, std::string_view command, std::string_view key);

// A required array of integers from 0 to 255.
Result<Bytes> requiredByteList(const Payload& payload, std::string_view command, std::string_view key);

// Any JSON value, or null when the member is absent.
Result<Json> optionalValue(const Payload& payload, std::string_view command, std::string_view key);

}  // namespace ulmok::args
