// Start-up failures of the Windows backend: one line on stderr, status 101.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ulmok::shell::win32 {

// Ends the process with "Failed to setup app: " followed by `reason`.
[[noreturn]] void failSetup(std::string_view reason);

// The result in hexadecimal and the system's text for it, e.g.
// "0x80004005 Unspecified error"; only the number when the system has no text.
std::string describeResult(HRESULT result);

}  // namespace ulmok::shell::win32
