#include "shell/downloads.hpp"

#include <algorithm>
#include <cstring>

#include "shell/builtin/base_directory.hpp"
#include "support/percent.hpp"

namespace ulmok::shell::downloads {
namespace {

constexpr std::size_t kMaxExtensionBytes = 16;

// Whether the character of `length` bytes at `c` has no place in a name: a
// path separator or another character either system refuses in names, a
// control character (C0, DEL, C1), a line or paragraph separator, or a
// text-direction mark, embedding, override or isolate, which can make
// "exe.txt" read as "txt.exe".
bool refused(const unsigned char* c, std::size_t length) {
  if (length == 1) return *c < 0x20 || *c == 0x7F || std::strchr("/\\:*?\"<>|", *c) != nullptr;
  if (length == 2) return c[0] == 0xC2 && c[1] < 0xA0;
  return length == 3 && c[0] == 0xE2 &&
         ((c[1] == 0x80 && (c[2] == 0x8E || c[2] == 0x8F || (c[2] >= 0xA8 && c[2] <= 0xAE))) ||
          (c[1] == 0x81 && c[2] >= 0xA6 && c[2] <= 0xA9));
}

// Windows opens a device for these names, whatever their extension: con,
// prn, aux, nul, and com or lpt with a digit from 1.
bool deviceName(std::string_view name) {
  const std::size_t stem = std::min(name.find('.'), name.size());
  if (stem < 3 || stem > 4) return false;
  // Only letters become lower-case letters; the control characters that
  // would become digits are gone by now.
  char lower[4] = {};
  for (std::size_t i = 0; i < stem; ++i) lower[i] = static_cast<char>(name[i] | 0x20);
  const std::size_t at = std::string_view("con prn aux nul com lpt ").find(std::string_view(lower, 3));
  if (at == std::string_view::npos || at % 4 != 0) return false;
  return stem == 3 ? at < 16 : at >= 16 && lower[3] >= '1' && lower[3] <= '9';
}

}  // namespace

std::string safeFileName(std::string_view suggested) {
  std::string name;
  for (std::size_t i = 0, length = 0, invalid = 0; i < suggested.size(); i += length != 0 ? length : invalid) {
    length = utf8SequenceAt(suggested, i, invalid);
    const char* c = suggested.data() + i;
    if (length == 0 || refused(reinterpret_cast<const unsigned char*>(c), length)) {
      name += '_';
    } else {
      name.append(c, length);
    }
  }
  name.erase(name.find_last_not_of(". ") + 1);
  name.erase(0, name.find_first_not_of(". "));
  if (name.size() > kMaxNameBytes) {
    const std::size_t dot = name.rfind('.');
    const std::size_t kept =
        dot != std::string::npos && name.size() - dot <= kMaxExtensionBytes ? name.size() - dot : 0;
    // Between characters, and without dots or spaces before the extension.
    std::size_t cut = kMaxNameBytes - kept;
    while ((name[cut] & 0xC0) == 0x80) --cut;
    while (cut > 0 && (name[cut - 1] == '.' || name[cut - 1] == ' ')) --cut;
    name.erase(cut, name.size() - kept - cut);
  }
  if (name.empty() || name.front() == '.') return "download";
  if (deviceName(name)) name.insert(0, 1, '_');
  return name;
}

std::string startFolder(bool (*isFolder)(const std::string& path)) {
  for (const auto directory : {paths::BaseDirectory::Download, paths::BaseDirectory::Home}) {
    auto folder = paths::resolveBaseDirectory(directory, "");
    if (folder && isFolder(*folder)) return std::move(*folder);
  }
  return {};
}

}  // namespace ulmok::shell::downloads
