// The default window icon, borrowed from the generated pixel table.
#include "content/icon/window_icon.hpp"

#include "content/icon/window_icon_data.hpp"

namespace ulmok::content {

WindowIcon defaultWindowIcon() {
  return WindowIcon{generated::kWindowIconWidth, generated::kWindowIconHeight,
                    std::span<const std::uint8_t>(generated::kWindowIconPixels)};
}

ulmok::OrderedJson windowIconToJson(const WindowIcon& icon) {
  ulmok::OrderedJson out = ulmok::OrderedJson::object();
  out["width"] = icon.width;
  out["height"] = icon.height;
  out["bytes"] = icon.pixels.size();
  return out;
}

}  // namespace ulmok::content
