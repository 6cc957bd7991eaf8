#include "opener/command_line.hpp"

namespace ulmok::opener {

std::wstring quoteWindowsArgument(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + 2);
  out += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  // The closing quote must not be escaped by the text's own trailing backslashes.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace ulmok::opener
