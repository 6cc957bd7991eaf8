// What only the operating system can say about folders: where the running
// executable is and, on Windows, where the shell keeps the user's folders.
#pragma once

#include <filesystem>
#include <optional>

namespace ulmok::shell::paths {

std::optional<std::filesystem::path> executablePath();

#ifdef _WIN32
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

// The folder as the Windows shell reports it for the current user.
std::optional<std::filesystem::path> knownFolder(KnownFolder folder);
#endif

}  // namespace ulmok::shell::paths
