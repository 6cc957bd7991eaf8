#include "support/args.hpp"

#include <charconv>
#include <cstdio>

namespace ulmok::args {
namespace {

std::string debugQuoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Shortest round-trip digits in plain decimal notation, always with a
// decimal point: 1.5 -> "1.5", 5.0 -> "5.0", 1e20 -> "100000000000000000000.0".
std::string formatFloat(double value) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (out.find_first_of(".ein") == std::string::npos) out += ".0";
  return out;
}

std::string invalidType(const Json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

// The member `key` of the record, or the detail text of why there is none.
Result<const Json*> member(const Payload& payload, std::string_view command, std::string_view key,
                           bool required) {
  const std::string keyText(key);
  if (std::holds_alternative<Bytes>(payload)) {
    return invalidArgsError(command, key,
                                 "command " + std::string(command) + " expected a value for key " +
                                     keyText + " but the IPC call used a bytes payload");
  }
  const Json& record = std::get<Json>(payload);
  if (record.is_object()) {
    auto it = record.find(keyText);
    if (it != record.end()) return &*it;
  }
  if (!required) return static_cast<const Json*>(nullptr);
  return invalidArgsError(command, key,
                               "command " + std::string(command) + " missing required key " + keyText);
}

}  // namespace

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + formatFloat(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + debugQuoted(value.get_ref<const std::string&>());
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "unknown value";
}

Error invalidArgsError(std::string_view command, std::string_view key, std::string_view detail) {
  return makeError(invalidArgs(command, key, detail), ErrorCode::InvalidArgument);
}

std::string invalidArgs(std::string_view command, std::string_view key, std::string_view detail) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += detail;
  return out;
}

Result<std::string> requiredString(const Payload& payload, std::string_view command,
                                   std::string_view key) {
  auto found = member(payload, command, key, true);
  if (!found) return found.failure();
  const Json& value = **found;
  if (!value.is_string()) return invalidArgsError(command, key, invalidType(value, "a string"));
  return value.get<std::string>();
}

Result<std::optional<std::string>> optionalString(const Payload& payload, std::string_view command,
                                                  std::string_view key) {
  auto found = member(payload, command, key, false);
  if (!found) return found.failure();
  const Json* value = *found;
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return invalidArgsError(command, key, invalidType(*value, "a string"));
  return std::optional<std::string>{value->get<std::string>()};
}

Result<std::vector<std::string>> requiredStringList(const Payload& payload,
                                                    std::string_view command,
                                                    std::string_view key) {
  auto found = member(payload, command, key, true);
  if (!found) return found.failure();
  const Json& value = **found;
  if (!value.is_array()) return invalidArgsError(command, key, invalidType(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_string()) {
      return invalidArgsError(command, key, invalidType(element, "a string"));
    }
    out.push_back(element.get<std::string>());
  }
  return out;
}

Result<std::uint64_t> requiredUnsigned(const Payload& payload, std::string_view command,
                                       std::string_view key, std::uint64_t max,
                                       std::string_view expected) {
  auto found = member(payload, command, key, true);
  if (!found) return found.failure();
  const Json& value = **found;
  if (value.is_number_integer()) {
    // A record built in C++ holds non-negative numbers as signed ones.
    const bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= max
                                                 : value.get<std::int64_t>() >= 0 &&
                                                       static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max;
    if (fits) return value.get<std::uint64_t>();
    return invalidArgsError(command, key, "invalid value: " + describe(value) + ", expected " + std::string(expected));
  }
  return invalidArgsError(command, key, invalidType(value, expected));
}

Result<double> requiredNumber(const Payload& payload, std::string_view command, std::string_view key) {
  auto found = member(payload, command, key, true);
  if (!found) return std::move(found).failure();
  const Json& value = **found;
  if (!value.is_number()) return invalidArgsError(command, key, invalidType(value, "f64"));
  return value.get<double>();
}

Result<Bytes> requiredByteList(const Payload& payload, std::string_view command, std::string_view key) {
  auto found = member(payload, command, key, true);
  if (!found) return std::move(found).failure();
  const Json& value = **found;
  if (!value.is_array()) return invalidArgsError(command, key, invalidType(value, "a sequence"));
  Bytes out;
  out.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_number_integer()) return invalidArgsError(command, key, invalidType(element, "u8"));
    const bool fits = element.is_number_unsigned() ? element.get<std::uint64_t>() <= 255
                                                   : element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255;
    if (!fits) return invalidArgsError(command, key, "invalid value: " + describe(element) + ", expected u8");
    out.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
  }
  return out;
}

Result<Json> optionalValue(const Payload& payload, std::string_view command, std::string_view key) {
  auto found = member(payload, command, key, false);
  if (!found) return std::move(found).failure();
  return *found == nullptr ? Json(nullptr) : **found;
}

}  // namespace ulmok::args
