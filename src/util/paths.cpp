#include "util/paths.h"

#include <algorithm>

namespace tavro {
namespace {

namespace fs = std::filesystem;

// lexically_normal keeps a trailing separator as an empty last element, which would make
// "base/" and "base" differ when one is taken relative to the other.
fs::path clean(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (n.has_relative_path() && n.filename().empty()) n = n.parent_path();
  return n;
}

}  // namespace

fs::path pathFromUtf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string pathToUtf8(const fs::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

Result<fs::path> safeJoin(const fs::path& base, std::string_view relative) {
  std::string rel(relative);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  auto refuse = [&] { return errorf("недопустимый путь: {}", quote(rel)); };
  if (rel.empty() || rel.front() == '/' || rel.find(':') != std::string::npos) return refuse();

  fs::path cleanBase = clean(base);
  fs::path joined = clean(cleanBase / pathFromUtf8(rel));
  fs::path inside = joined.lexically_relative(cleanBase);
  if (inside.empty() || inside == "." || *inside.begin() == "..") return refuse();
  return joined;
}

}  // namespace tavro
