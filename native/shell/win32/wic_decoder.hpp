// Image decoding on Windows with the system's imaging component (WIC),
// limited to PNG, JPEG and ICO.
#pragma once

#include <memory>

#include "shell/platform_window.hpp"

namespace ulmok::shell::win32 {

std::shared_ptr<const ImageDecoder> makeWicDecoder();

}  // namespace ulmok::shell::win32
