// The Windows system's own text for an error code, in UTF-8.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "support/wide_text.hpp"

namespace ulmok {

// The system's text for `code` without its closing line break; empty when
// the system has none.
inline std::string systemText(DWORD code) {
  wchar_t* message = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  if (length > 0 && message != nullptr) {
    std::wstring_view wide(message, length);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
      wide.remove_suffix(1);
    }
    text = narrow(wide);
  }
  if (message != nullptr) LocalFree(message);
  return text;
}

}  // namespace ulmok
