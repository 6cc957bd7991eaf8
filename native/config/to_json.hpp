// JSON views of the configuration records, for the maintainer tool.
#pragma once

#include "config/settings.hpp"

namespace ulmok::config {

OrderedJson settingsToJson(const ApplicationSettings& settings);
OrderedJson identityToJson(const PackageIdentity& identity);
OrderedJson windowToJson(const WindowDefinition& window);

}  // namespace ulmok::config
