/*
 * Drives WindowsOpener through a fake ShellApi and checks which system calls it makes, with which
 * arguments, and what comes back as success or error text. A test fills the fake's tables and
 * results first, then builds the opener on a reference to it, calls it once or more and reads the
 * recorded lists. Identifiers created by the fake are really strings, so a test can see which path
 * an identifier stood for when it was shown or freed. The WindowsOpenerSystem tests use the real
 * system instead, and the last test converts text without an opener.
 */
#include "opener/windows_opener.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ulmok::opener {
namespace {

// One SHELLEXECUTEINFOW as the system received it.
struct Execution {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  std::optional<std::wstring> verb, file, parameters, directory, folderClass;
  int nShow;
};

// Copies the text, so a record does not depend on the caller's pointers after the call. Null
// becomes nullopt while an empty string stays a value, so the two can be told apart.
std::optional<std::wstring> text(const wchar_t* value) {
  return value != nullptr ? std::optional<std::wstring>(value) : std::nullopt;
}

// Records every call through the seam; answers from a small table of paths.
class FakeShellApi final : public ShellApi {
 public:
  // Keys are compared as exact strings, so a path must be entered just as the opener will pass it.
  // A path that is not entered reads as INVALID_FILE_ATTRIBUTES.
  std::map<std::wstring, DWORD> attributes;
  std::map<std::wstring, DWORD> tags;
  std::wstring fullPath;  // what GetFullPathNameW gives for any input
  std::vector<std::wstring> unconvertible;
  HRESULT openResult = S_OK;
  BOOL executeResult = TRUE;
  DWORD lastError = 0;

  // Names in call order, for tests that compare positions. getLastError and systemMessage add no
  // entry.
  std::vector<std::string> calls;
  std::vector<Execution> executions;
  std::vector<DWORD> comFlags;
  // Holds successful conversions alone, which is why it can be compared with freed to find leaks.
  std::vector<std::wstring> created;
  struct Open {
    std::wstring folder;
    std::vector<std::wstring> items;
    DWORD flags;
  };
  // Filled even when openResult is a failure, so it counts attempts.
  std::vector<Open> opened;
  std::vector<std::wstring> freed;

  DWORD getFileAttributes(const wchar_t* path) override {
    calls.push_back("GetFileAttributesW");
    auto it = attributes.find(path);
    return it == attributes.end() ? INVALID_FILE_ATTRIBUTES : it->second;
  }
  DWORD reparseTag(const wchar_t* path) override {
    calls.push_back("FindFirstFileW");
    auto it = tags.find(path);
    return it == tags.end() ? 0 : it->second;
  }
  DWORD getFullPathName(const wchar_t*, DWORD size, wchar_t* buffer) override {
    calls.push_back("GetFullPathNameW");
    // Follows the system's two-way result: a buffer that is too small yields the size needed with
    // the terminator, a sufficient one yields the length without it. For "C:\data", 7 characters,
    // a size of 7 returns 8 and writes nothing, while a size of 8 copies the text and returns 7.
    if (size <= fullPath.size()) return static_cast<DWORD>(fullPath.size() + 1);
    std::copy(fullPath.begin(), fullPath.end(), buffer);
    buffer[fullPath.size()] = L'\0';
    return static_cast<DWORD>(fullPath.size());
  }
  HRESULT coInitializeEx(DWORD flags) override {
    calls.push_back("CoInitializeEx");
    comFlags.push_back(flags);
    return S_OK;
  }
  void coUninitialize() override { calls.push_back("CoUninitialize"); }
  PIDLIST_ABSOLUTE ilCreateFromPath(const wchar_t* path) override {
    calls.push_back("ILCreateFromPathW");
    // A refused path appears in calls but not in created, since there is nothing to free for it.
    if (std::find(unconvertible.begin(), unconvertible.end(), path) != unconvertible.end()) return nullptr;
    // Each identifier is a distinct allocation that remembers its path.
    names_.push_back(std::make_unique<std::wstring>(path));
    created.push_back(path);
    // The pointer stays valid when names_ grows, because the vector moves the unique_ptrs and not
    // the strings they own.
    return reinterpret_cast<PIDLIST_ABSOLUTE>(names_.back().get());
  }
  HRESULT shOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items,
                                     DWORD flags) override {
    calls.push_back("SHOpenFolderAndSelectItems");
    Open open{nameOf(folder), {}, flags};
    // nameOf reads the pointer as a string, so items must be the very pointers ilCreateFromPath
    // returned. One advanced into the list, as with real child identifiers, would be read at the
    // wrong address.
    for (UINT i = 0; i < count; ++i) open.items.push_back(nameOf(items[i]));
    opened.push_back(open);
    return openResult;
  }
  void ilFree(PIDLIST_ABSOLUTE list) override {
    calls.push_back("ILFree");
    // Nothing is released here; names_ keeps the string until the fake is destroyed. A second free
    // of the same identifier therefore shows up as an extra entry in freed.
    freed.push_back(nameOf(list));
  }
  BOOL shellExecuteEx(SHELLEXECUTEINFOW* info) override {
    calls.push_back("ShellExecuteExW");
    // lpClass is copied whatever fMask says, so a test can see a class that was set without its
    // mask bit.
    executions.push_back({info->cbSize, info->fMask, info->hwnd, text(info->lpVerb), text(info->lpFile),
                          text(info->lpParameters), text(info->lpDirectory), text(info->lpClass), info->nShow});
    return executeResult;
  }
  DWORD getLastError() override { return lastError; }
  // The text is derived from the code alone, which keeps expected errors independent of the system
  // language.
  std::string systemMessage(DWORD code) override { return "system message " + std::to_string(code); }

 private:
  static std::wstring nameOf(const void* list) { return *static_cast<const std::wstring*>(list); }
  std::vector<std::unique_ptr<std::wstring>> names_;
};

void expectPlainExecution(const Execution& e, const std::wstring& file, const std::optional<std::wstring>& parameters) {
  // 112 is the structure's size in a 64-bit build; the literal pins that layout, and the next
  // check ties it to the compiler's own value.
  EXPECT_EQ(e.cbSize, 112u);
  EXPECT_EQ(e.cbSize, sizeof(SHELLEXECUTEINFOW));
  EXPECT_EQ(e.fMask, 0u);
  EXPECT_EQ(e.hwnd, nullptr);
  EXPECT_EQ(e.verb, std::nullopt);
  EXPECT_EQ(e.file, file);
  EXPECT_EQ(e.parameters, parameters);
  // nullopt means a null pointer was passed; an empty string would fail here.
  EXPECT_EQ(e.directory, std::nullopt);
  EXPECT_EQ(e.folderClass, std::nullopt);
  EXPECT_EQ(e.nShow, SW_SHOWNORMAL);
  EXPECT_EQ(e.nShow, 1);
}

TEST(WindowsOpener, UrlsAndFilesGoToTheExecuteServiceWithItsDefaults) {
  for (const char* target : {"https://example.com/a?b=c&d", "mailto:ada@example.com", "C:\\docs\\report.pdf"}) {
    FakeShellApi api;
    api.attributes[L"C:\\docs\\report.pdf"] = FILE_ATTRIBUTE_ARCHIVE;
    WindowsOpener opener(api);
    ASSERT_TRUE(opener.openDefault(target, TargetKind::Url)) << target;
    ASSERT_EQ(api.executions.size(), 1u);
    expectPlainExecution(api.executions[0], widen(target), std::nullopt);
    // No COM start is expected on this route, unlike when a folder is shown.
    EXPECT_TRUE(api.comFlags.empty());
  }
}

TEST(WindowsOpener, NamedProgramsGetTheTargetAsOneQuotedArgument) {
  struct Case {
    const char* target;
    const wchar_t* parameters;
  };
  const Case cases[] = {
      {"https://example.com/", L"\"https://example.com/\""},
      {"C:\\My Files\\a.txt", L"\"C:\\My Files\\a.txt\""},
      {"x\" & calc.exe & \"", L"\"x\\\" & calc.exe & \\\"\""},
      {"C:\\dir\\", L"\"C:\\dir\\\\\""},
  };
  for (const Case& c : cases) {
    FakeShellApi api;
    WindowsOpener opener(api);
    ASSERT_TRUE(opener.openWith(c.target, "C:\\Tools\\viewer.exe"));
    ASSERT_EQ(api.executions.size(), 1u);
    expectPlainExecution(api.executions[0], L"C:\\Tools\\viewer.exe", std::wstring(c.parameters));
  }
}

TEST(WindowsOpener, ExecuteFailuresCarryTheSystemMessageAndCode) {
  FakeShellApi api;
  api.executeResult = FALSE;
  api.lastError = ERROR_NO_ASSOCIATION;
  WindowsOpener opener(api);
  const auto opened = opener.openDefault("https://example.com/", TargetKind::Url);
  ASSERT_FALSE(opened);
  // ERROR_NO_ASSOCIATION is 1155. The first part is the fake's systemMessage(1155), and the opener
  // appends the code in brackets.
  EXPECT_EQ(opened.error(), "system message 1155 (os error 1155)");
  const auto with = opener.openWith("x", "missing.exe");
  ASSERT_FALSE(with);
  EXPECT_EQ(with.error(), "system message 1155 (os error 1155)");
}

TEST(WindowsOpener, DirectoriesOpenAsAFolderWithItselfSelected) {
  FakeShellApi api;
  api.attributes[L"data\\folder"] = FILE_ATTRIBUTE_DIRECTORY;
  api.fullPath = L"\\\\?\\C:\\work\\data\\folder";
  WindowsOpener opener(api);
  ASSERT_TRUE(opener.openDefault("data\\folder", TargetKind::Path));
  EXPECT_EQ(api.comFlags, std::vector<DWORD>{COINIT_APARTMENTTHREADED});
  // One entry, though the path is used twice: the same identifier serves as the folder and as its
  // selected item, and is freed once.
  EXPECT_EQ(api.created, std::vector<std::wstring>{L"C:\\work\\data\\folder"});
  ASSERT_EQ(api.opened.size(), 1u);
  EXPECT_EQ(api.opened[0].folder, L"C:\\work\\data\\folder");
  EXPECT_EQ(api.opened[0].items, std::vector<std::wstring>{L"C:\\work\\data\\folder"});
  EXPECT_EQ(api.opened[0].flags, 0u);
  EXPECT_EQ(api.freed, std::vector<std::wstring>{L"C:\\work\\data\\folder"});
  EXPECT_TRUE(api.executions.empty());
  // COM is started before the identifier is made and ended after it is freed.
  const auto at = [&api](const char* name) {
    return std::find(api.calls.begin(), api.calls.end(), name) - api.calls.begin();
  };
  EXPECT_LT(at("CoInitializeEx"), at("ILCreateFromPathW"));
  EXPECT_LT(at("ILFree"), at("CoUninitialize"));
}

TEST(WindowsOpener, AFolderThatCannotBeShownFallsBackToExplore) {
  struct Case {
    const char* what;
    bool convertible;
    HRESULT openResult;
  };
  // In the first case openResult is S_OK, so the fallback can come from the null identifier alone;
  // in the second the identifier exists and showing it fails.
  const Case cases[] = {{"no identifier", false, S_OK}, {"open fails", true, E_FAIL}};
  for (const Case& c : cases) {
    FakeShellApi api;
    api.attributes[L"C:\\data"] = FILE_ATTRIBUTE_DIRECTORY;
    api.fullPath = L"C:\\data";
    if (!c.convertible) api.unconvertible.push_back(L"C:\\data");
    api.openResult = c.openResult;
    WindowsOpener opener(api);
    ASSERT_TRUE(opener.openDefault("C:\\data", TargetKind::Path)) << c.what;
    // Without an identifier both lists are empty; after a failed open both hold C:\data, so the
    // failure path must free it too.
    EXPECT_EQ(api.freed, api.created) << c.what;
    ASSERT_EQ(api.executions.size(), 1u) << c.what;
    const Execution& e = api.executions[0];
    EXPECT_EQ(e.cbSize, 112u);
    EXPECT_EQ(e.fMask, 0u) << "the class is filled without SEE_MASK_CLASSNAME";
    EXPECT_EQ(e.verb, L"explore");
    EXPECT_EQ(e.folderClass, L"folder");
    EXPECT_EQ(e.file, L"C:\\data");
    EXPECT_EQ(e.parameters, std::nullopt);
    EXPECT_EQ(e.nShow, SW_SHOWNORMAL);
  }
}

// A directory link is opened as a file would be; a junction still opens as a folder.
TEST(WindowsOpener, SymbolicLinkDirectoriesAreNotOpenedAsFolders) {
  struct Case {
    DWORD tag;
    bool asFolder;
  };
  for (const Case c : {Case{IO_REPARSE_TAG_SYMLINK, false}, Case{IO_REPARSE_TAG_MOUNT_POINT, true}}) {
    FakeShellApi api;
    // Both cases share these attributes, so the reparse tag alone decides between folder and file.
    api.attributes[L"C:\\link"] = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    api.tags[L"C:\\link"] = c.tag;
    api.fullPath = L"C:\\link";
    WindowsOpener opener(api);
    ASSERT_TRUE(opener.openDefault("C:\\link", TargetKind::Path));
    EXPECT_EQ(api.opened.size(), c.asFolder ? 1u : 0u);
    if (!c.asFolder) {
      ASSERT_EQ(api.executions.size(), 1u);
      expectPlainExecution(api.executions[0], L"C:\\link", std::nullopt);
    }
  }
}

TEST(WindowsOpener, RevealShowsEachFolderWithItsItems) {
  FakeShellApi api;
  WindowsOpener opener(api);
  const std::vector<RevealGroup> groups{{"C:\\a", {"C:\\a\\x", "C:\\a\\y"}}, {"D:\\b", {"D:\\b\\z"}}};
  ASSERT_TRUE(opener.reveal(groups));
  EXPECT_EQ(api.comFlags, std::vector<DWORD>{COINIT_APARTMENTTHREADED});
  ASSERT_EQ(api.opened.size(), 2u);
  EXPECT_EQ(api.opened[0].folder, L"C:\\a");
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // inside the braces.
  EXPECT_EQ(api.opened[0].items, (std::vector<std::wstring>{L"C:\\a\\x", L"C:\\a\\y"}));
  EXPECT_EQ(api.opened[0].flags, 0u);
  EXPECT_EQ(api.opened[1].folder, L"D:\\b");
  EXPECT_EQ(api.opened[1].items, std::vector<std::wstring>{L"D:\\b\\z"});
  std::vector<std::wstring> created = api.created, freed = api.freed;
  // Sorting leaves the order of freeing open, while a leaked or twice-freed identifier still makes
  // the lists differ.
  std::sort(created.begin(), created.end());
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, created);
  EXPECT_TRUE(api.executions.empty());
}

TEST(WindowsOpener, RevealStopsAtAPathWithoutIdentifierAndIgnoresShowFailures) {
  FakeShellApi api;
  api.unconvertible.push_back(L"D:\\b\\missing");
  WindowsOpener opener(api);
  // In the second group the folder and its first item convert before the missing one fails, so
  // identifiers already made must be freed on the error path.
  const std::vector<RevealGroup> groups{{"C:\\a", {"C:\\a\\x"}}, {"D:\\b", {"D:\\b\\z", "D:\\b\\missing"}}};
  const auto result = opener.reveal(groups);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to convert path 'D:\\b\\missing' to ITEMIDLIST");
  EXPECT_EQ(api.opened.size(), 1u) << "the first folder stays shown";
  std::vector<std::wstring> created = api.created, freed = api.freed;
  std::sort(created.begin(), created.end());
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, created);

  // A failed show is not an error for reveal, and it does not fall back to the execute service as
  // openDefault does.
  FakeShellApi failing;
  failing.openResult = E_FAIL;
  WindowsOpener quiet(failing);
  EXPECT_TRUE(quiet.reveal({{"C:\\a", {"C:\\a\\x"}}}));
  EXPECT_TRUE(failing.executions.empty());
}

// The system's messages as the error texts use them: one line, no line break. (A real
// failing ShellExecuteExW is not run here: without a mask it may show an error dialog.)
TEST(WindowsOpenerSystem, SystemMessagesAreSingleLines) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NO_ASSOCIATION}) {
    const std::string message = systemShellApi().systemMessage(code);
    EXPECT_FALSE(message.empty()) << code;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    EXPECT_NE(message.back(), ' ') << message;
  }
}

TEST(WindowsOpenerSystem, RevealOfAMissingItemCannotConvertIt) {
  WindowsOpener opener(systemShellApi());
  const auto result = opener.reveal({{"C:\\ulmok-missing", {"C:\\ulmok-missing\\nothing-here.txt"}}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to convert path 'C:\\ulmok-missing' to ITEMIDLIST");
}

TEST(WindowsText, ConvertsBetweenUtf8AndUtf16) {
  // Covers UTF-8 sequences of two, three and four bytes. The last, U+1F4C4, lies above U+FFFF and
  // so takes two UTF-16 units, D83D and DCC4, which both directions must treat as one character.
  const std::string utf8 = "C:\\Us\xC3\xA9rs\\\xE6\x96\x87\\\xF0\x9F\x93\x84.txt";
  const std::wstring utf16 = L"C:\\Us\u00E9rs\\\u6587\\\U0001F4C4.txt";
  EXPECT_EQ(widen(utf8), utf16);
  EXPECT_EQ(narrow(utf16), utf8);
}

}  // namespace
}  // namespace ulmok::opener
