// The Windows side of known_folders.hpp: the user's folders as the Windows
// shell reports them.
#include "shell/builtin/known_folders.hpp"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "support/wide_text.hpp"

namespace ulmok::shell::paths {
namespace {

int csidlFor(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::RoamingAppData:
      return CSIDL_APPDATA;
    case KnownFolder::LocalAppData:
      return CSIDL_LOCAL_APPDATA;
    case KnownFolder::Profile:
      return CSIDL_PROFILE;
    case KnownFolder::Desktop:
      return CSIDL_DESKTOPDIRECTORY;
    case KnownFolder::Documents:
      return CSIDL_PERSONAL;
    case KnownFolder::Music:
      return CSIDL_MYMUSIC;
    case KnownFolder::Pictures:
      return CSIDL_MYPICTURES;
    case KnownFolder::Videos:
      return CSIDL_MYVIDEO;
    case KnownFolder::Templates:
      return CSIDL_TEMPLATES;
  }
  return -1;
}

}  // namespace

std::optional<std::string> knownFolder(KnownFolder folder) {
  // The folder query of the shell library (linked by default) needs no COM
  // allocator, unlike its successor.
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidlFor(folder), nullptr, SHGFP_TYPE_CURRENT, buffer)) || buffer[0] == L'\0') {
    return std::nullopt;
  }
  return narrow(buffer);
}

}  // namespace ulmok::shell::paths
