#include "shell/win32/setup_failure.hpp"

#include <cstdio>

#include "support/fatal.hpp"
#include "support/system_text.hpp"
#include "support/text.hpp"

namespace ulmok::shell::win32 {

void failSetup(std::string_view reason) { fatal(concat({"Failed to setup app: ", reason})); }

std::string describeResult(HRESULT result) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
  std::string text = systemText(static_cast<DWORD>(result));
  // Some systems only know a wrapped system error by its own code.
  if (text.empty() && HRESULT_FACILITY(result) == FACILITY_WIN32) text = systemText(HRESULT_CODE(result));
  return text.empty() ? std::string(number) : std::string(number) + ' ' + text;
}

}  // namespace ulmok::shell::win32
