#include "instances/content.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <system_error>

#include "core/json_fields.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/paths.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 8> kContentFolders = {"mods",    "resourcepacks", "shaderpacks", "saves",
                                                             "plugins", "datapacks",     "screenshots", "worlds"};

constexpr auto kMetaFields = fieldTable(
    field("source", &ContentMeta::source),
    field("projectId", &ContentMeta::projectId),
    field("versionId", &ContentMeta::versionId),
    field("title", &ContentMeta::title),
    field("icon", &ContentMeta::icon));

constexpr auto kFileFields = fieldTable(
    field("file", &ContentFile::file),
    field("name", &ContentFile::name),
    field("size", &ContentFile::size),
    field("enabled", &ContentFile::enabled),
    field("isDir", &ContentFile::isDir),
    field("title", &ContentFile::title).omitEmpty(),
    field("icon", &ContentFile::icon).omitEmpty(),
    field("source", &ContentFile::source).omitEmpty());

// One for every sidecar of every root: the sidecars of one root are reached through
// different paths (an instance's game folder, a server's folder), and serialising all of
// them costs nothing next to the downloads that precede each write.
std::mutex& sidecarMutex() {
  static std::mutex mu;
  return mu;
}

bool endsDisabled(std::string_view name) {
  return name.size() >= kDisabledSuffix.size() && name.substr(name.size() - kDisabledSuffix.size()) == kDisabledSuffix;
}

std::string withoutDisabled(std::string_view name) {
  return std::string(endsDisabled(name) ? name.substr(0, name.size() - kDisabledSuffix.size()) : name);
}

Status checkFolder(std::string_view folder) {
  if (!isContentFolder(folder)) return Error("неизвестная папка");
  return {};
}

// The path of a file named in a request, which must stay inside root/folder.
Result<fs::path> contentPath(const fs::path& root, std::string_view folder, std::string_view file) {
  if (auto st = checkFolder(folder); !st) return st.error();
  return safeJoin(root / pathFromUtf8(folder), file);
}

}  // namespace

Json toJson(const ContentMeta& m) { return kMetaFields.write(m); }
void fromJson(const Json& j, ContentMeta& m) { kMetaFields.read(j, m); }
Json toJson(const ContentFile& f) { return kFileFields.write(f); }

bool isContentFolder(std::string_view folder) {
  return std::find(kContentFolders.begin(), kContentFolders.end(), folder) != kContentFolders.end();
}

ContentMetaMap loadContentMeta(const fs::path& root) {
  ContentMetaMap meta;
  auto text = readFile(root / kContentSidecar);
  if (!text) return meta;
  // Read as a sorted object: the ordered one compares each new key with every key it holds,
  // which made reading a sidecar of a thousand entries the larger part of a listing.
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return meta;
  for (const auto& [key, value] : doc.items())
    if (value.is_object()) fromJson(Json(value), meta[key]);
  return meta;
}

Status editContentMeta(const fs::path& root, const std::function<bool(ContentMetaMap&)>& change) {
  std::lock_guard lk(sidecarMutex());
  ContentMetaMap meta = loadContentMeta(root);
  if (!change(meta)) return {};
  return writeJSON(root / kContentSidecar, toJsonValue(meta));
}

void recordContentMeta(const fs::path& root, const std::string& key, const ContentMeta& meta) {
  (void)editContentMeta(root, [&](ContentMetaMap& m) {
    m[key] = meta;
    return true;
  });
}

Result<std::vector<ContentFile>> listContent(const fs::path& root, std::string_view folder) {
  if (auto st = checkFolder(folder); !st) return st.error();
  ContentMetaMap meta = loadContentMeta(root);
  std::vector<ContentFile> files;
  const std::string prefix = std::string(folder) + "/";
  for (const auto& entry : dirEntriesSorted(root / pathFromUtf8(folder))) {
    std::string file = pathToUtf8(entry.path().filename());
    if (file.empty() || file.front() == '.') continue;
    // The entry's type comes with the listing (a link is followed); only files need a look
    // at the file system, for their size.
    std::error_code ec;
    bool isDir = entry.is_directory(ec);
    if (ec) continue;
    ContentFile f;
    f.file = file;
    f.name = withoutDisabled(file);
    f.enabled = !endsDisabled(file);
    f.isDir = isDir;
    if (!isDir) {
      auto size = entry.file_size(ec);
      if (ec) continue;
      f.size = static_cast<int64_t>(size);
    }
    if (auto it = meta.find(prefix + f.name); it != meta.end()) {
      f.title = it->second.title;
      f.icon = it->second.icon;
      f.source = it->second.source;
    }
    files.push_back(std::move(f));
  }
  return files;
}

Status toggleContent(const fs::path& root, std::string_view folder, std::string_view file) {
  auto path = contentPath(root, folder, file);
  if (!path) return path.error();
  std::string name = pathToUtf8(path->filename());
  fs::path target = path->parent_path() / pathFromUtf8(endsDisabled(name) ? withoutDisabled(name) : name + std::string(kDisabledSuffix));
  // A rename over an existing file would silently replace it: a mod kept both enabled and
  // disabled would lose one copy.
  if (tavro::exists(target)) return errorf("«{}» уже есть в папке", pathToUtf8(target.filename()));
  std::error_code ec;
  fs::rename(*path, target, ec);
  if (ec) return fsError("rename", *path, ec);
  return {};
}

Status deleteContent(const fs::path& root, std::string_view folder, std::string_view file) {
  auto path = contentPath(root, folder, file);
  if (!path) return path.error();
  const std::string key = std::string(folder) + "/" + withoutDisabled(file);
  // A sidecar that cannot be written keeps a stale entry, which nothing counts once the
  // file is gone; the user's deletion goes ahead.
  (void)editContentMeta(root, [&](ContentMetaMap& m) {
    m.erase(key);
    return true;
  });
  std::error_code ec;
  fs::remove_all(*path, ec);
  if (ec) return fsError("remove", *path, ec);
  return {};
}

std::set<std::string> installedProjectIDs(const fs::path& root) {
  std::set<std::string> ids;
  for (const auto& [key, m] : loadContentMeta(root)) {
    fs::path file = root / pathFromUtf8(key);
    fs::path disabled = file;
    disabled += pathFromUtf8(kDisabledSuffix);
    if (tavro::exists(file) || tavro::exists(disabled)) ids.insert(m.source + ":" + m.projectId);
  }
  return ids;
}

}  // namespace tavro
