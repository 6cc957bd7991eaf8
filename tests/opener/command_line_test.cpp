/*
 * Checks how one argument is quoted for a Windows command line, first against a table of expected
 * texts and then, on Windows, by having the system split a line built from the same table. A new
 * row is covered by both tests.
 */
#include "opener/command_line.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace ulmok::opener {
namespace {

struct QuoteCase {
  const wchar_t* text;
  const wchar_t* quoted;
};

// Backslashes double only before a quote, the closing one included: in a\"b the one becomes two,
// and a third escapes the quote.
const QuoteCase kQuoteCases[] = {
    {L"", L"\"\""},
    {L"plain", L"\"plain\""},
    {L"two words", L"\"two words\""},
    {L"tab\there", L"\"tab\there\""},
    {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
    {L"C:\\dir\\file.txt", L"\"C:\\dir\\file.txt\""},
    {L"C:\\Program Files\\", L"\"C:\\Program Files\\\\\""},
    {L"a\\\"b", L"\"a\\\\\\\"b\""},
    {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
    {L"\\\\server\\share\\", L"\"\\\\server\\share\\\\\""},
    {L"https://a.example/?q=1&r=2 | calc", L"\"https://a.example/?q=1&r=2 | calc\""},
    {L"\" & calc & \"", L"\"\\\" & calc & \\\"\""},
    {L"\"\"", L"\"\\\"\\\"\""},
    {L"%PATH% ^ < >", L"\"%PATH% ^ < >\""},
};

TEST(WindowsArgumentQuoting, EscapesQuotesAndTheBackslashesBeforeThem) {
  for (const QuoteCase& c : kQuoteCases) {
    EXPECT_EQ(quoteWindowsArgument(c.text), c.quoted);
  }
}

#ifdef _WIN32
// The system's own parser reads each quoted text back as one argument, unchanged.
TEST(WindowsArgumentQuoting, CommandLineToArgvReadsOneEqualArgument) {
  for (const QuoteCase& c : kQuoteCases) {
    // A program name goes first because the system parses that position by different rules.
    const std::wstring line = L"program.exe " + quoteWindowsArgument(c.text);
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    EXPECT_EQ(count, 2) << line.size();
    if (count == 2) {
      EXPECT_EQ(std::wstring(argv[1]), std::wstring(c.text));
    }
    // The array belongs to the caller, so the checks above do not return early.
    LocalFree(argv);
  }
}
#endif

}  // namespace
}  // namespace ulmok::opener
