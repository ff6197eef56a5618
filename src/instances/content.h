#pragma once
// Content folders of a content root (an instance's game folder or a server's folder): mods,
// packs, worlds and screenshots, switched off by a ".disabled" ending, and the sidecar
// ".tavro-content.json" that remembers which catalogue project each file came from.
//
// Every read-change-write of a sidecar, for all roots alike, runs under one process-wide
// mutex (editContentMeta); reading needs no lock because the file is always replaced whole.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace tavro {

inline constexpr const char* kContentSidecar = ".tavro-content.json";
inline constexpr std::string_view kDisabledSuffix = ".disabled";

// Where one file came from in a catalogue.
struct ContentMeta {
  std::string source;  // "modrinth" or "curseforge"
  std::string projectId;
  std::string versionId;
  std::string title;
  std::string icon;
};

// One entry of a content folder listing.
struct ContentFile {
  std::string file;  // the name on disk, ".disabled" included
  std::string name;  // without ".disabled"
  int64_t size = 0;  // 0 for folders
  bool enabled = false;
  bool isDir = false;
  std::string title;  // the rest from the sidecar; omitted when empty
  std::string icon;
  std::string source;
};

Json toJson(const ContentMeta& m);
Json toJson(const ContentFile& f);

// Sidecar keys are folder + "/" + file name without ".disabled".
using ContentMetaMap = std::map<std::string, ContentMeta>;

// "mods", "resourcepacks", "shaderpacks", "saves", "plugins", "datapacks", "screenshots",
// "worlds": the only folder names the content operations accept.
bool isContentFolder(std::string_view folder);

// The sidecar of `root`; empty when it is missing or unreadable.
ContentMetaMap loadContentMeta(const std::filesystem::path& root);
// Reads the sidecar, lets `change` edit it and writes it back when `change` says so, all
// under the sidecar mutex. `change` must not touch a sidecar itself.
Status editContentMeta(const std::filesystem::path& root, const std::function<bool(ContentMetaMap&)>& change);
// Sets or replaces one entry; a failure to write is ignored.
void recordContentMeta(const std::filesystem::path& root, const std::string& key, const ContentMeta& meta);

// The entries of root/folder ordered by lower-cased name, hidden ones (".name") left out,
// with the sidecar's title, icon and source. A missing folder gives an empty list.
Result<std::vector<ContentFile>> listContent(const std::filesystem::path& root, std::string_view folder);
// Renames the file to end in ".disabled", or back. The name is one from a request: a name
// that leaves the folder is refused.
Status toggleContent(const std::filesystem::path& root, std::string_view folder, std::string_view file);
// Drops the file's sidecar entry, then removes the file or folder with everything in it.
Status deleteContent(const std::filesystem::path& root, std::string_view folder, std::string_view file);
// source + ":" + projectId of every sidecar entry whose file is still there, enabled or not.
std::set<std::string> installedProjectIDs(const std::filesystem::path& root);

}  // namespace tavro
