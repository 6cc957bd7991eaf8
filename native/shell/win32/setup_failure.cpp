#include "shell/win32/setup_failure.hpp"

#include <cstdio>

#include "shell/win32/wide_text.hpp"
#include "support/fatal.hpp"

namespace ulmok::shell::win32 {

void failSetup(std::string_view reason) { fatal("Failed to setup app: " + std::string(reason)); }

std::string describeResult(HRESULT result) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
  std::string text = number;
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  if (length > 0 && message != nullptr) {
    std::wstring_view wide(message, length);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
      wide.remove_suffix(1);
    }
    if (!wide.empty()) text += ' ' + narrow(wide);
  }
  if (message != nullptr) LocalFree(message);
  return text;
}

}  // namespace ulmok::shell::win32
