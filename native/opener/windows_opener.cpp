#include "opener/windows_opener.hpp"

#include <memory>
#include <vector>

#include "opener/command_line.hpp"
#include "support/system_text.hpp"
#include "support/text.hpp"
#include "support/windows_handles.hpp"

namespace ulmok::opener {
namespace {

#ifdef _WIN64
static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the execute structure has the 64-bit layout");
#endif

constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";

// COM for the calling pool thread, apartment-threaded as the shell's folder views want
// it; balanced when it was ours to start. A thread already in another mode still has
// COM, so that counts as initialised.
class ComScope {
 public:
  explicit ComScope(ShellApi& api) : api_(api) {
    const HRESULT hr = api_.coInitializeEx(COINIT_APARTMENTTHREADED);
    owned_ = SUCCEEDED(hr);
    usable_ = owned_ || hr == RPC_E_CHANGED_MODE;
  }
  ~ComScope() {
    if (owned_) api_.coUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool usable() const { return usable_; }

 private:
  ShellApi& api_;
  bool owned_ = false;
  bool usable_ = false;
};

// Item identifiers freed when the reveal of one folder ends, however it ends. The
// first is the folder's, the rest those of its items.
class IdLists {
 public:
  explicit IdLists(ShellApi& api) : api_(api) {}
  ~IdLists() {
    for (PIDLIST_ABSOLUTE list : lists_) api_.ilFree(list);
  }
  IdLists(const IdLists&) = delete;
  IdLists& operator=(const IdLists&) = delete;

  bool add(const std::string& path) {
    PIDLIST_ABSOLUTE list = api_.ilCreateFromPath(widen(path).c_str());
    if (list == nullptr) return false;
    lists_.push_back(list);
    if (lists_.size() > 1) items_.push_back(list);
    return true;
  }
  PIDLIST_ABSOLUTE folder() const { return lists_.front(); }
  UINT itemCount() const { return static_cast<UINT>(items_.size()); }
  PCUITEMID_CHILD_ARRAY items() { return items_.data(); }

 private:
  ShellApi& api_;
  std::vector<PIDLIST_ABSOLUTE> lists_;
  std::vector<PCUITEMID_CHILD> items_;
};

std::string convertFailure(const std::string& path) {
  return concat({"Failed to convert path '", path, "' to ITEMIDLIST"});
}

class SystemShellApi final : public ShellApi {
 public:
  DWORD getFileAttributes(const wchar_t* path) override { return GetFileAttributesW(path); }
  DWORD reparseTag(const wchar_t* path) override {
    WIN32_FIND_DATAW data{};
    if (!UniqueFind(FindFirstFileW(path, &data))) return 0;
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
  }
  DWORD getFullPathName(const wchar_t* path, DWORD size, wchar_t* buffer) override {
    return GetFullPathNameW(path, size, buffer, nullptr);
  }
  HRESULT coInitializeEx(DWORD flags) override { return CoInitializeEx(nullptr, flags); }
  void coUninitialize() override { CoUninitialize(); }
  PIDLIST_ABSOLUTE ilCreateFromPath(const wchar_t* path) override { return ILCreateFromPathW(path); }
  HRESULT shOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items,
                                     DWORD flags) override {
    return SHOpenFolderAndSelectItems(folder, count, items, flags);
  }
  void ilFree(PIDLIST_ABSOLUTE list) override { ILFree(list); }
  BOOL shellExecuteEx(SHELLEXECUTEINFOW* info) override { return ShellExecuteExW(info); }
  DWORD getLastError() override { return GetLastError(); }
  std::string systemMessage(DWORD code) override {
    std::string text = systemText(code);
    return text.empty() ? concat({"Unknown error ", code}) : text;
  }
};

}  // namespace

ShellApi& systemShellApi() {
  static SystemShellApi api;
  return api;
}

bool WindowsOpener::isPlainDirectory(const std::wstring& path) {
  const DWORD attributes = api_.getFileAttributes(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  // A directory link is opened as the link it is; a junction opens as a folder.
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || api_.reparseTag(path.c_str()) != IO_REPARSE_TAG_SYMLINK;
}

bool WindowsOpener::openFolder(const std::wstring& path) {
  const DWORD needed = api_.getFullPathName(path.c_str(), 0, nullptr);
  if (needed == 0) return false;
  std::wstring absolute(needed, L'\0');
  const DWORD length = api_.getFullPathName(path.c_str(), needed, absolute.data());
  if (length == 0 || length >= needed) return false;
  absolute.resize(length);
  if (absolute.starts_with(kLongPathPrefix)) absolute.erase(0, kLongPathPrefix.size());

  ComScope com(api_);
  if (!com.usable()) return false;
  PIDLIST_ABSOLUTE folder = api_.ilCreateFromPath(absolute.c_str());
  if (folder == nullptr) return false;
  PCUITEMID_CHILD item = reinterpret_cast<PCUITEMID_CHILD>(folder);
  const HRESULT hr = api_.shOpenFolderAndSelectItems(folder, 1, &item, 0);
  api_.ilFree(folder);
  return SUCCEEDED(hr);
}

Result<void> WindowsOpener::execute(const wchar_t* verb, const std::wstring& file, const wchar_t* parameters,
                                    const wchar_t* folderClass) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = 0;
  info.hwnd = nullptr;
  info.lpVerb = verb;
  info.lpFile = file.c_str();
  info.lpParameters = parameters;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  // Without SEE_MASK_CLASSNAME the system does not read the class; it is filled for the
  // folder fallback all the same.
  info.lpClass = folderClass;
  if (api_.shellExecuteEx(&info)) return {};
  const DWORD code = api_.getLastError();
  return makeError(osErrorText(api_.systemMessage(code), code));
}

Result<void> WindowsOpener::openDefault(const std::string& target, TargetKind) {
  const std::wstring wide = widen(target);
  if (isPlainDirectory(wide)) {
    if (openFolder(wide)) return {};
    return execute(L"explore", wide, nullptr, L"folder");
  }
  return execute(nullptr, wide, nullptr, nullptr);
}

Result<void> WindowsOpener::openWith(const std::string& target, const std::string& program) {
  const std::wstring parameters = quoteWindowsArgument(widen(target));
  return execute(nullptr, widen(program), parameters.c_str(), nullptr);
}

Result<void> WindowsOpener::reveal(const std::vector<RevealGroup>& groups) {
  ComScope com(api_);
  for (const RevealGroup& group : groups) {
    IdLists lists(api_);
    if (!lists.add(group.folder)) return makeError(convertFailure(group.folder));
    for (const std::string& item : group.items) {
      if (!lists.add(item)) return makeError(convertFailure(item));
    }
    // A folder that fails to show is not reported: the others are still shown.
    (void)api_.shOpenFolderAndSelectItems(lists.folder(), lists.itemCount(), lists.items(), 0);
  }
  return {};
}

std::unique_ptr<SystemOpener> createSystemOpener() { return std::make_unique<WindowsOpener>(systemShellApi()); }

}  // namespace ulmok::opener
