// What only the Windows shell can say about folders: where it keeps the
// user's folders.
#pragma once

#ifdef _WIN32
#include <optional>
#include <string>

namespace ulmok::shell::paths {

enum class KnownFolder {
  RoamingAppData,
  LocalAppData,
  Profile,
  Desktop,
  Documents,
  Music,
  Pictures,
  Videos,
  Templates,
};

// The folder (UTF-8) as the Windows shell reports it for the current user.
std::optional<std::string> knownFolder(KnownFolder folder);

}  // namespace ulmok::shell::paths
#endif
