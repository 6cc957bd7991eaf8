// The openers on Windows: the shell's execute service, open-folder-and-select and the
// item-identifier calls, made through a thin table of the system calls so that tests
// can watch the exact values passed. Windows builds only.
#pragma once

#ifndef _WIN32
#error "the Windows openers are part of the Windows build only"
#endif

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <string_view>

#include "opener/system_opener.hpp"
#include "support/wide_text.hpp"

namespace ulmok::opener {

// One method per system call the openers make, taking the call's own arguments.
class ShellApi {
 public:
  virtual ~ShellApi() = default;
  virtual DWORD getFileAttributes(const wchar_t* path) = 0;
  // The reparse tag of `path` (FindFirstFileW), 0 when it cannot be read.
  virtual DWORD reparseTag(const wchar_t* path) = 0;
  virtual DWORD getFullPathName(const wchar_t* path, DWORD size, wchar_t* buffer) = 0;
  virtual HRESULT coInitializeEx(DWORD flags) = 0;
  virtual void coUninitialize() = 0;
  virtual PIDLIST_ABSOLUTE ilCreateFromPath(const wchar_t* path) = 0;
  virtual HRESULT shOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items,
                                             DWORD flags) = 0;
  virtual void ilFree(PIDLIST_ABSOLUTE list) = 0;
  virtual BOOL shellExecuteEx(SHELLEXECUTEINFOW* info) = 0;
  virtual DWORD getLastError() = 0;
  // The system's message for an error code (FormatMessageW), without the line break.
  virtual std::string systemMessage(DWORD code) = 0;
};

// The real calls.
ShellApi& systemShellApi();

class WindowsOpener final : public SystemOpener {
 public:
  explicit WindowsOpener(ShellApi& api) : api_(api) {}

  Result<void> openDefault(const std::string& target, TargetKind kind) override;
  // The target goes to the program as one argument, quoted by the command-line rules.
  Result<void> openWith(const std::string& target, const std::string& program) override;
  Result<void> reveal(const std::vector<RevealGroup>& groups) override;

 private:
  bool isPlainDirectory(const std::wstring& path);
  bool openFolder(const std::wstring& path);
  Result<void> execute(const wchar_t* verb, const std::wstring& file, const wchar_t* parameters,
                       const wchar_t* folderClass);

  ShellApi& api_;
};

}  // namespace ulmok::opener
