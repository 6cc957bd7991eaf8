// The values this application is built with.
#pragma once

#include "config/settings.hpp"
#include "support/result.hpp"

namespace ulmok::config {

inline constexpr std::string_view kStartAddress = "https://os.quintarvelox.com/";
inline constexpr std::string_view kVersionText = "0.1.0";

// Fails only if a compiled value does not parse (the start address as a URL,
// the version as a semantic version); callers treat that as fatal.
Result<ApplicationSettings> compiledSettings();
Result<PackageIdentity> compiledIdentity();

}  // namespace ulmok::config
