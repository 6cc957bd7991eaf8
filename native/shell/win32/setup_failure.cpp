#include "shell/win32/setup_failure.hpp"

#include <cstdio>

#include "support/wide_text.hpp"
#include "support/fatal.hpp"

namespace ulmok::shell::win32 {

void failSetup(std::string_view reason) { fatal("Failed to setup app: " + std::string(reason)); }

namespace {

// The system's text for `code`, without its line break; empty if it has none.
std::string systemText(DWORD code) {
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

}  // namespace

std::string describeResult(HRESULT result) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
  std::string text = systemText(static_cast<DWORD>(result));
  // Some systems only know a wrapped system error by its own code.
  if (text.empty() && HRESULT_FACILITY(result) == FACILITY_WIN32) text = systemText(HRESULT_CODE(result));
  return text.empty() ? std::string(number) : std::string(number) + ' ' + text;
}

}  // namespace ulmok::shell::win32
