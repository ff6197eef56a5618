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

bool isSafeSegment(std::string_view name) {
  // A trailing dot also refuses "." and "..".
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  return std::none_of(name.begin(), name.end(), [](unsigned char c) {
    return c < 0x20 || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

Result<fs::path> joinSegment(const fs::path& base, std::string_view name) {
  if (!isSafeSegment(name)) return errorf("недопустимый идентификатор: {}", quote(name));
  return base / pathFromUtf8(name);
}

}  // namespace tavro
