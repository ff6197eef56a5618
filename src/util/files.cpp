/*
 * Provides file operations on top of FileReader and FileWriter: JSON reading and writing, atomic
 * replacement, copying and sorted listing. Every write follows one order: create parents, create a
 * temporary beside the target, optionally restrict it, write, close through finishOrRemove, then
 * renameOver. A failure at any step leaves no temporary behind and the target untouched. copyFile
 * uses the same sequence with a streamed copy in place of a single write.
 */
#include "util/files.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/json_impl.h"
#include "platform/platform.h"
#include "util/file_io.h"
#include "util/ids.h"
#include "util/paths.h"
#include "util/text.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

Status copyStream(FileReader& in, FileWriter& out) {
  // 256 KiB chunks kept on the heap; a read of 0 bytes ends the copy successfully.
  std::vector<char> buf(256 * 1024);
  for (;;) {
    auto n = in.read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) return {};
    if (auto st = out.write(std::string_view(buf.data(), *n)); !st) return st;
  }
}

void copyFolder(const fs::path& source, const fs::path& destination, const std::set<std::string>* skip,
                bool overwrite) {
  std::error_code ec;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    fs::path name = it->path().filename();
    // skip applies only at the top level, since recursion passes nullptr, so a skipped name deeper
    // down is still copied. Failures of iteration or copyFile are ignored and the walk moves on.
    if (skip && skip->contains(pathToUtf8(name))) continue;
    fs::path target = destination / name;
    std::error_code ignored;
    // Links are copied as files, never followed into, so a link cycle cannot recurse.
    if (fs::is_directory(it->symlink_status(ignored))) {
      fs::create_directories(target, ignored);
      copyFolder(it->path(), target, nullptr, overwrite);
    } else if (overwrite || !tavro::exists(target)) {
      (void)copyFile(it->path(), target);
    }
  }
}

}  // namespace

Status finishOrRemove(FileWriter& out, Status st) {
  Status closed = out.close();
  // The close runs even when st already failed; its error replaces st only when st was success, so
  // the first failure is the one reported.
  if (st) st = closed;
  if (!st) {
    std::error_code ignored;
    fs::remove(out.path(), ignored);
  }
  return st;
}

fs::path tempBeside(const fs::path& path) {
  fs::path tmp = path;
  // Three random bytes add six hex digits: "a.json" becomes "a.json.tmp" followed by six digits.
  tmp += ".tmp" + randID(3);
  return tmp;
}

Status renameOver(const fs::path& tmp, const fs::path& path) {
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (!ec) return {};
  std::error_code ignored;
  fs::remove(tmp, ignored);
  return errorf("rename {} {}: {}", pathToUtf8(tmp), pathToUtf8(path), ec.message());
}

Result<Json> readJSON(const fs::path& path) {
  auto text = readFile(path);
  if (!text) return text.error();
  return parseJson(*text);
}

Status writeJSON(const fs::path& path, const Json& value, FileAccess access) {
  return writeFileAtomic(path, jsonIndented(value), access);
}

Status writeFileAtomic(const fs::path& path, std::string_view bytes, FileAccess access) {
  if (auto st = createParents(path); !st) return st;
  auto out = FileWriter::create(tempBeside(path));
  if (!out) return out.error();
  if (access == FileAccess::owner) {
    // Restricted before any byte is written, so the content is never readable by others.
    if (auto st = platform::restrictToOwner(out->path()); !st) return finishOrRemove(*out, st);
  }
  // Write and close go through one finishOrRemove, so a write error skips the rename and the
  // temporary is deleted.
  if (auto st = finishOrRemove(*out, out->write(bytes)); !st) return st;
  return renameOver(out->path(), path);
}

bool exists(const fs::path& path) {
  std::error_code ec;
  auto st = fs::status(path, ec);
  // fs::status follows links, so a broken link reads as not found and gives false, as does any
  // error.
  return !ec && fs::exists(st);
}

Status copyFile(const fs::path& source, const fs::path& destination) {
  auto in = FileReader::open(source);
  // The source is opened before any folder or temporary is created, so a missing source changes
  // nothing on the destination side.
  if (!in) return in.error();
  if (auto st = createParents(destination); !st) return st;
  auto out = FileWriter::create(tempBeside(destination));
  if (!out) return out.error();
  if (auto st = finishOrRemove(*out, copyStream(*in, *out)); !st) return st;
  return renameOver(out->path(), destination);
}

void copyTree(const fs::path& source, const fs::path& destination, const std::set<std::string>& skip,
              bool overwrite) {
  copyFolder(source, destination, &skip, overwrite);
}

std::vector<fs::directory_entry> dirEntriesSorted(const fs::path& folder) {
  std::vector<std::pair<std::string, fs::directory_entry>> keyed;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    keyed.emplace_back(lowerUtf8(pathToUtf8(it->path().filename())), *it);
  // Sorting uses the lower-cased key, so "B.mp3" comes after "a.mp3" even though its raw bytes
  // sort first.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::directory_entry> entries;
  entries.reserve(keyed.size());
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace tavro
