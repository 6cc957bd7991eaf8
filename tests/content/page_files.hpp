// The start page's source files as the tests read them, independently of the
// generated table.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace ulmok::content::testing {

inline std::filesystem::path pageFolder() { return std::filesystem::path(ULMOK_TEST_PAGE_DIR); }

inline std::string readPageFile(std::string_view relative) {
  std::ifstream in(pageFolder() / std::filesystem::path(relative), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under the folder, as "/" and its relative path.
inline std::vector<std::string> pageKeys() {
  std::vector<std::string> keys;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(pageFolder())) {
    if (entry.is_regular_file()) {
      std::string key(1, '/');
      key += std::filesystem::relative(entry.path(), pageFolder()).generic_string();
      keys.push_back(std::move(key));
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace ulmok::content::testing
