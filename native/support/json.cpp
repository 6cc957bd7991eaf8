#include "support/json.hpp"

#include <string>

namespace ulmok {
namespace {
struct TooDeep {};
}  // namespace

Result<Json> parseJsonBounded(std::string_view text, std::size_t maxDepth, std::size_t maxBytes) {
  if (text.size() > maxBytes) {
    return makeError("JSON text too large: " + std::to_string(text.size()) + " bytes, at most " +
                     std::to_string(maxBytes) + " allowed");
  }
  auto guard = [maxDepth](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        static_cast<std::size_t>(depth) >= maxDepth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), guard);
  } catch (const TooDeep&) {
    return makeError("JSON text nested too deeply: at most " + std::to_string(maxDepth) +
                     " levels allowed");
  } catch (const Json::exception& e) {
    return makeError(std::string("invalid JSON: ") + e.what());
  }
}

}  // namespace ulmok
