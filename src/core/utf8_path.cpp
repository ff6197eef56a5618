/*
 * Converts between UTF-8 text and paths through char8_t strings, copying the bytes unchanged in
 * both directions.
 */
#include "core/utf8_path.h"

namespace tavro {

std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string pathToUtf8(const std::filesystem::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace tavro
