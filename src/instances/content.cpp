#include "instances/content.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <system_error>

#include "core/json_fields.h"
#include "core/json_impl.h"
#include "core/strings.h"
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

// Reads a sidecar straight into its records. Building the document first cost more than the
// rest of a listing at a thousand entries (the ordered object compares each new key with
// every key it holds). Keys of a record match without regard to letter case; values that are
// not text, entries that are not objects and deeper levels are passed over.
class SidecarReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit SidecarReader(ContentMetaMap& out) : out_(out) {}

  bool key(string_t& k) override {
    if (depth_ == 1) entry_ = k;
    if (depth_ == 2 && record_) {
      field_ = nullptr;
      kMetaFields.forEach([&](std::string_view name, std::string ContentMeta::*member) {
        if (!field_ && equalFold(name, k)) field_ = &(record_->*member);
      });
    }
    return true;
  }
  bool string(string_t& v) override {
    if (depth_ == 2 && field_) *field_ = v;
    return value();
  }
  bool start_object(std::size_t) override {
    if (++depth_ == 1) topIsObject_ = true;
    if (depth_ == 2 && topIsObject_) record_ = &out_[entry_];
    field_ = nullptr;
    return true;
  }
  bool end_object() override {
    if (depth_-- == 2) record_ = nullptr;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    return value();
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value() {
    field_ = nullptr;
    return true;
  }

  ContentMetaMap& out_;
  int depth_ = 0;
  bool topIsObject_ = false;
  std::string entry_;
  ContentMeta* record_ = nullptr;
  std::string* field_ = nullptr;
};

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
Json toJson(const ContentFile& f) { return kFileFields.write(f); }

bool isContentFolder(std::string_view folder) {
  return std::find(kContentFolders.begin(), kContentFolders.end(), folder) != kContentFolders.end();
}

ContentMetaMap loadContentMeta(const fs::path& root) {
  ContentMetaMap meta;
  auto text = readFile(root / kContentSidecar);
  if (!text) return meta;
  SidecarReader reader(meta);
  // A broken file counts as empty, whatever was read before the fault.
  if (!nlohmann::json::sax_parse(*text, &reader)) meta.clear();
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
