// Quoting of one program argument by the Windows command-line rules, as
// CommandLineToArgvW and the C runtimes read them back.
#pragma once

#include <string>
#include <string_view>

namespace ulmok::opener {

// Always quoted: `"` + text + `"`, with each `"` preceded by a backslash and every run of
// backslashes before a `"` (or before the closing quote) doubled. Reads back as exactly
// one argument equal to `text`, whatever it holds (blanks, quotes, an empty text).
std::wstring quoteWindowsArgument(std::wstring_view text);

}  // namespace ulmok::opener
