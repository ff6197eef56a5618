#include "java/tar_gz.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

#include "util/file_io.h"
#include "util/paths.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Lexical checks cannot see links made by earlier entries: a file written below a linked
// folder, or a link placed in one, could still end up outside. This checks where the path
// really leads, following the links that exist by now.
bool reallyInside(const fs::path& realDestination, const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return false;
  fs::path rel = real.lexically_relative(realDestination);
  return !rel.empty() && *rel.begin() != "..";
}

Error readError(archive* a, const fs::path& archivePath) {
  const char* why = archive_error_string(a);
  return errorf("{}: {}", pathToUtf8(archivePath), why ? why : "read error");
}

Status writeEntry(archive* a, const fs::path& archivePath, archive_entry* entry, const fs::path& target) {
  if (auto st = createParents(target); !st) return st;
  // Never write through a link an earlier entry put here.
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) fs::remove(target, ec);
  auto out = FileWriter::create(target);
  if (!out) return out.error();
  char buf[64 * 1024];
  for (;;) {
    la_ssize_t n = archive_read_data(a, buf, sizeof buf);
    if (n < 0) return readError(a, archivePath);
    if (n == 0) break;
    if (auto st = out->write(std::string_view(buf, static_cast<size_t>(n))); !st) return st;
  }
  if (auto st = out->close(); !st) return st;
  auto mode = static_cast<fs::perms>((archive_entry_perm(entry) & 0777) | 0600);
  fs::permissions(target, mode, fs::perm_options::replace, ec);
  if (ec) return fsError("chmod", target, ec);
  return {};
}

// A link stays only when its target, taken from the link's own folder, is inside.
void makeLink(const fs::path& destination, const fs::path& realDestination, const std::string& name,
              const char* linkTarget, const fs::path& target) {
  if (!linkTarget || !*linkTarget || linkTarget[0] == '/') return;
  size_t slash = name.rfind('/');
  std::string fromFolder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  auto pointsTo = safeJoin(destination, fromFolder + linkTarget);
  if (!pointsTo || !reallyInside(realDestination, target.parent_path() / pathFromUtf8(linkTarget))) return;
  if (!createParents(target)) return;
  std::error_code ignored;
  fs::create_symlink(pathFromUtf8(linkTarget), target, ignored);
}

}  // namespace

Status extractTarGz(const fs::path& archivePath, const fs::path& destination) {
  std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
#ifdef _WIN32
  int opened = archive_read_open_filename_w(a.get(), archivePath.c_str(), 64 * 1024);
#else
  int opened = archive_read_open_filename(a.get(), archivePath.c_str(), 64 * 1024);
#endif
  if (opened != ARCHIVE_OK) return readError(a.get(), archivePath);

  std::error_code ec;
  fs::path realDestination = fs::weakly_canonical(destination, ec);
  if (ec) return fsError("open", destination, ec);
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return readError(a.get(), archivePath);

    const char* rawName = archive_entry_pathname(entry);
    std::string name = rawName ? rawName : "";
    if (name.starts_with("./")) name.erase(0, 2);
    auto target = safeJoin(destination, name);
    // Unread data of a skipped entry is skipped by the next header read.
    if (!target || !reallyInside(realDestination, target->parent_path())) continue;

    switch (archive_entry_filetype(entry)) {
      case AE_IFREG:
        if (archive_entry_hardlink(entry)) continue;  // a hard link: no content of its own
        if (auto st = writeEntry(a.get(), archivePath, entry, *target); !st) return st;
        break;
      case AE_IFLNK:
        makeLink(destination, realDestination, name, archive_entry_symlink(entry), *target);
        break;
      case AE_IFDIR:
        fs::create_directories(*target, ec);
        if (ec) return fsError("mkdir", *target, ec);
        break;
      default:
        break;
    }
  }
}

}  // namespace tavro
