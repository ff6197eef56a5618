/*
 * Turns a modpack archive into a new, ready instance, either from a pack chosen in the catalogue
 * or from an archive already on disk. installModpack picks and downloads the pack version into a
 * private cache folder, then hands it to importModpackArchive. importModpackArchive reads the
 * archive's index and dispatches to installMrpack or installCFPack. Each installer first records
 * and installs the instance through createPackInstance, then downloads the pack's files in one
 * batch through downloadAll, then unpacks the override folders. The field tables below drive every
 * fromJson overload, so a JSON key missing from a table is never read.
 */
#include "catalog/modpack.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "app/app.h"
#include "catalog/curseforge.h"
#include "catalog/install.h"
#include "catalog/modrinth.h"
#include "catalog/search.h"
#include "core/json_fields.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "remote/downloads.h"
#include "tasks/task.h"
#include "util/ids.h"
#include "util/names.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/zip.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Maps each JSON key of a Modrinth pack file entry to its member; fromJson reads through this
// table.
constexpr auto kMrFileFields = fieldTable(
    field("path", &mrpackFile::path),
    field("hashes", &mrpackFile::hashes),
    field("downloads", &mrpackFile::downloads),
    field("fileSize", &mrpackFile::fileSize),
    field("env", &mrpackFile::env));

// Maps the keys of "modrinth.index.json". Only the dependencies, files, name and versionId are
// used further in this file.
constexpr auto kMrIndexFields = fieldTable(
    field("formatVersion", &mrpackIndex::formatVersion),
    field("game", &mrpackIndex::game),
    field("name", &mrpackIndex::name),
    field("versionId", &mrpackIndex::versionId),
    field("files", &mrpackIndex::files),
    field("dependencies", &mrpackIndex::dependencies));

// The three CurseForge manifest tables below nest: loaders inside the game object, and the game
// object and file list inside the manifest.
constexpr auto kCfLoaderFields = fieldTable(
    field("id", &cfManifestLoader::id),
    field("primary", &cfManifestLoader::primary));

constexpr auto kCfGameFields = fieldTable(
    field("version", &cfManifestGame::version),
    field("modLoaders", &cfManifestGame::modLoaders));

constexpr auto kCfFileFields = fieldTable(
    field("projectID", &cfManifestFile::projectID),
    field("fileID", &cfManifestFile::fileID),
    field("required", &cfManifestFile::required));

constexpr auto kCfManifestFields = fieldTable(
    field("minecraft", &cfManifest::minecraft),
    field("name", &cfManifest::name),
    field("version", &cfManifest::version),
    field("overrides", &cfManifest::overrides),
    field("files", &cfManifest::files));

// CurseForge answers at most this many ids per batch request.
constexpr size_t kCfBatch = 500;

// Looks up a key in a string map. A missing key yields an empty string, so callers treat "absent"
// and "empty" alike.
std::string valueOf(const std::map<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? "" : it->second;
}

// Sends a progress message only when there is a task; installs run without one too.
void say(Task* task, std::string text) {
  if (task) task->Msg(std::move(text));
}

// Records the instance and installs its game version and loader; the record stays when a
// later step fails.
Result<Instance> createPackInstance(App& app, const Context& ctx, Task* task, const std::string& name,
                                    const std::string& mcVersion, const PackLoader& loader, const std::string& label) {
  // The instance is saved before installInstance runs, so a failed game or loader install leaves a
  // recorded instance behind.
  Instance inst = newInstance(name, mcVersion, loader.loader, loader.version);
  inst.modpack = label;
  if (auto st = saveInstance(app, inst); !st) return st.error();
  if (auto st = installInstance(app, ctx, task, inst); !st) return st.error();
  return inst;
}

// The override entries under `prefix` unpacked over the game folder; entries that would
// land outside it are skipped, and a damaged archive only leaves overrides out.
void extractOverrides(const fs::path& archive, const fs::path& gameDir, const std::string& prefix) {
  (void)extractZip(archive, gameDir, prefix);
}

// The instance as stored after its install (with the version id the install found).
Instance stored(App& app, const Instance& inst) {
  // Re-reads the instance so that fields the install wrote are returned. If the lookup fails, the
  // in-memory copy is returned instead.
  auto now = getInstance(app, inst.id);
  return now ? *now : inst;
}

// The batch requests of a CurseForge pack: `ids` in slices of kCfBatch, each answer's
// records handed to `take`. A failing slice ends the walk with its error, or is passed over
// when `skipFailing` is set.
template <typename Record>
Status cfBatches(const Context& ctx, App& app, const std::string& path, const std::string& key,
                 const std::vector<int64_t>& ids, bool skipFailing, const std::function<void(Record&)>& take) {
  // Example: 1200 ids give three requests, for ids 0–499, 500–999 and 1000–1199.
  for (size_t from = 0; from < ids.size(); from += kCfBatch) {
    Json slice = Json::array();
    for (size_t i = from; i < std::min(ids.size(), from + kCfBatch); ++i) slice.push_back(ids[i]);
    auto answer = cfPost(ctx, app, path, Json{{key, slice}});
    if (!answer) {
      if (skipFailing) continue;
      return answer.error();
    }
    const Json* data = jfind(*answer, "data");
    // An answer without a "data" array adds no records, but it does not count as a failure.
    if (!data || !data->is_array()) continue;
    for (const auto& item : *data) {
      Record r;
      fromJson(item, r);
      take(r);
    }
  }
  return {};
}

}  // namespace

void fromJson(const Json& j, mrpackFile& f) { kMrFileFields.read(j, f); }
void fromJson(const Json& j, mrpackIndex& i) { kMrIndexFields.read(j, i); }
void fromJson(const Json& j, cfManifestLoader& l) { kCfLoaderFields.read(j, l); }
void fromJson(const Json& j, cfManifestGame& g) { kCfGameFields.read(j, g); }
void fromJson(const Json& j, cfManifestFile& f) { kCfFileFields.read(j, f); }
void fromJson(const Json& j, cfManifest& m) { kCfManifestFields.read(j, m); }

// The first loader key found, in this list's order, wins. A pack with no loader key keeps the
// default vanilla loader and an empty version.
PackLoader mrpackLoader(const mrpackIndex& index) {
  PackLoader out;
  static constexpr std::pair<const char*, const char*> kKeys[] = {
      {"fabric-loader", "fabric"}, {"quilt-loader", "quilt"}, {"forge", "forge"}, {"neoforge", "neoforge"}};
  for (const auto& [key, loader] : kKeys)
    if (auto it = index.dependencies.find(key); it != index.dependencies.end()) {
      out = {loader, it->second};
      break;
    }
  const std::string mc = valueOf(index.dependencies, "minecraft");
  // Example: minecraft "1.20.1" and forge "47.2.0" give "1.20.1-47.2.0". A version already
  // starting with "1.20.1-" is left as it is.
  if (out.loader == "forge" && !out.version.starts_with(mc + "-")) out.version = mc + "-" + out.version;
  // NeoForge gets the game version in front only for 1.20.1.
  if (out.loader == "neoforge" && mc == "1.20.1" && !out.version.starts_with("1.20.1-"))
    out.version = "1.20.1-" + out.version;
  return out;
}

Result<PackLoader> cfPackLoader(const cfManifest& manifest) {
  PackLoader out;
  const auto& loaders = manifest.minecraft.modLoaders;
  for (const auto& l : loaders) {
    // Primary loaders are used, and so is a sole loader even when it is not marked primary. Among
    // several that qualify, the last one with a dash is kept.
    if (!l.primary && loaders.size() != 1) continue;
    auto dash = l.id.find('-');
    // "forge-47.2.0" splits at the first dash into loader "forge" and version "47.2.0". An id
    // without a dash changes nothing.
    if (dash != std::string::npos) out = {l.id.substr(0, dash), l.id.substr(dash + 1)};
  }
  const std::string& mc = manifest.minecraft.version;
  if (out.loader == "forge") {
    // Unlike mrpackLoader, the game version is always put in front here, with no check for a
    // prefix already present.
    out.version = mc + "-" + out.version;
  } else if (out.loader == "neoforge") {
    if (mc == "1.20.1") out.version = "1.20.1-" + out.version;
  } else if (out.loader != "fabric" && out.loader != "quilt" && out.loader != "vanilla") {
    return errorf("загрузчик {} не поддерживается", out.loader);
  }
  return out;
}

Result<Instance> installMrpack(App& app, const Context& ctx, Task* task, const fs::path& archive,
                               const mrpackIndex& index, const std::string& fallbackTitle) {
  const std::string mc = valueOf(index.dependencies, "minecraft");
  // Refused before anything is recorded, so a pack without a game version leaves no instance.
  if (mc.empty()) return Error("в сборке не указана версия Minecraft");
  const std::string name = index.name.empty() ? fallbackTitle : index.name;
  auto inst = createPackInstance(app, ctx, task, name, mc, mrpackLoader(index), name + " " + index.versionId);
  if (!inst) return inst.error();
  const fs::path gameDir = instanceGameDir(app, *inst);

  std::vector<DL> jobs;
  for (const auto& f : index.files) {
    const std::string client = valueOf(f.env, "client");
    // Files that the client marks "unsupported", and files without a download URL, are left out.
    // Files marked "optional" are still queued, with the optional flag set.
    if (client == "unsupported" || f.downloads.empty()) continue;
    auto dest = safeJoin(gameDir, f.path);
    // A path that safeJoin rejects (for example one leading out of the game folder) drops just
    // that file.
    if (!dest) continue;
    // Both digests are passed on. A hash the pack does not give becomes an empty string through
    // valueOf.
    jobs.push_back(DL{f.downloads.front(), pathToUtf8(*dest), valueOf(f.hashes, "sha1"), f.fileSize,
                      client == "optional", {}, valueOf(f.hashes, "sha512")});
  }
  if (auto st = downloadAll(ctx, task, "Моды сборки", jobs, true); !st) return st.error();

  say(task, "Распаковываю настройки сборки");
  // Client overrides come second so that they win.
  extractOverrides(archive, gameDir, "overrides/");
  // Entries in both folders land at the same relative paths, so for any shared file the
  // client-overrides copy is the one that remains.
  extractOverrides(archive, gameDir, "client-overrides/");
  return stored(app, *inst);
}

Result<Instance> installCFPack(App& app, const Context& ctx, Task* task, const fs::path& archive,
                               const cfManifest& manifest, const std::string& fallbackTitle) {
  // The API key is checked before createPackInstance, so a missing key leaves no instance record.
  if (!cfHeaders(app)) return Error("для сборок CurseForge нужен API-ключ CurseForge (Настройки)");
  auto loader = cfPackLoader(manifest);
  if (!loader) return loader.error();
  const std::string name = manifest.name.empty() ? fallbackTitle : manifest.name;
  const std::string label(trim(manifest.name + " " + manifest.version));
  auto inst = createPackInstance(app, ctx, task, name, manifest.minecraft.version, *loader, label);
  if (!inst) return inst.error();
  const fs::path gameDir = instanceGameDir(app, *inst);

  say(task, "Получаю список модов сборки");
  std::vector<int64_t> fileIds, modIds;
  std::set<int64_t> seenMods;
  // Every file id is requested, but each project id is requested only once, even when a project
  // lists several files.
  for (const auto& f : manifest.files) {
    fileIds.push_back(f.fileID);
    if (seenMods.insert(f.projectID).second) modIds.push_back(f.projectID);
  }
  std::map<int64_t, cfFile> files;
  // A failing file batch aborts the install. The instance recorded above stays.
  auto st = cfBatches<cfFile>(ctx, app, "/mods/files", "fileIds", fileIds, false,
                              [&](cfFile& f) { files[f.id] = std::move(f); });
  if (!st) return st.error();
  // Mods that cannot be described only leave their files in "mods".
  std::map<int64_t, cfMod> mods;
  (void)cfBatches<cfMod>(ctx, app, "/mods", "modIds", modIds, true, [&](cfMod& m) { mods[m.id] = std::move(m); });

  // The class ids decide the target folder: resource packs and shaders get their own folders, and
  // everything else goes to "mods".
  const int64_t resourcePacks = cfClassID(ctx, app, "resourcepack");
  const int64_t shaders = cfClassID(ctx, app, "shader");
  std::vector<DL> jobs;
  Json blocked = Json::array();
  for (const auto& mf : manifest.files) {
    auto file = files.find(mf.fileID);
    if (file == files.end()) continue;
    const cfFile& f = file->second;
    auto mod = mods.find(mf.projectID);
    // A project missing from the mods answer gets class 0 and its file its folder by that value.
    int64_t classId = mod == mods.end() ? 0 : mod->second.classId;
    std::string folder = classId == resourcePacks ? "resourcepacks" : classId == shaders ? "shaderpacks" : "mods";
    // The CurseForge file name is passed through sanitizeName before being joined to the folder.
    fs::path dest = gameDir / pathFromUtf8(folder) / pathFromUtf8(sanitizeName(f.fileName));
    // A file without a download URL cannot be fetched. It is listed with a link built from the
    // project's website URL plus "/files/<id>", and without a known project the link starts at
    // "/files/".
    if (f.downloadUrl.empty()) {
      std::string page = mod == mods.end() ? "" : mod->second.links.websiteUrl;
      blocked.push_back(Json{{"name", f.displayName},
                             {"file", f.fileName},
                             {"url", page + "/files/" + std::to_string(f.id)},
                             {"folder", folder}});
      continue;
    }
    // Files not marked required in the manifest are queued as optional. Their checksum is taken
    // from the catalogue file record.
    jobs.push_back(DL{f.downloadUrl, pathToUtf8(dest), toContent(f, "").sha1, f.fileLength, !mf.required, {}});
  }
  if (auto done = downloadAll(ctx, task, "Моды сборки", jobs, true); !done) return done.error();

  // The manifest's overrides folder, defaulting to "overrides". A trailing slash is trimmed and
  // then added back, so "overrides" and "overrides/" give the same prefix.
  std::string overrides = manifest.overrides.empty() ? "overrides" : manifest.overrides;
  if (overrides.ends_with('/')) overrides.pop_back();
  extractOverrides(archive, gameDir, overrides + "/");

  // The blocked list reaches the user only through the task result, so it is dropped when there is
  // no task.
  if (!blocked.empty() && task) {
    std::string note = fmt::format(
        "{} файл(ов) авторы разрешили скачивать только вручную — скачайте их по ссылкам и положите в папку сборки",
        blocked.size());
    task->SetResult(Json{{"blocked", std::move(blocked)}, {"instance", inst->id}, {"note", note}});
  }
  return stored(app, *inst);
}

Result<Instance> importModpackArchive(App& app, const Context& ctx, Task* task, const fs::path& archive,
                                      const std::string& fallbackTitle) {
  // The Modrinth index is checked first, so an archive that holds both files is imported as a
  // Modrinth pack.
  if (auto text = readZipEntry(archive, "modrinth.index.json")) {
    auto doc = parseJson(*text);
    if (!doc) return wrap(doc.error(), "modrinth.index.json повреждён");
    mrpackIndex index;
    fromJson(*doc, index);
    return installMrpack(app, ctx, task, archive, index, fallbackTitle);
  }
  if (auto text = readZipEntry(archive, "manifest.json")) {
    auto doc = parseJson(*text);
    if (!doc) return wrap(doc.error(), "manifest.json повреждён");
    cfManifest manifest;
    fromJson(*doc, manifest);
    return installCFPack(app, ctx, task, archive, manifest, fallbackTitle);
  }
  // Reached when the archive has neither index file, including when it cannot be read as a zip at
  // all.
  return Error("это не сборка Modrinth (.mrpack) и не сборка CurseForge (.zip с manifest.json)");
}

Status installModpack(App& app, const Context& ctx, Task* task, const InstallRequest& req) {
  say(task, "Ищу файл сборки");
  std::optional<ContentVersion> version;
  if (!req.versionId.empty()) {
    // A given version id is looked up directly: on Modrinth by the id alone, and for any other
    // source as a CurseForge file of the project.
    auto v = req.source == "modrinth" ? modrinthVersion(ctx, app, req.versionId)
                                      : cfFileByID(ctx, app, req.projectId, req.versionId);
    if (!v) return v.error();
    version = std::move(*v);
  } else {
    // Without a version id, all modpack versions are listed without game-version or loader
    // filters, and pickBestVersion takes the first release, else the first entry.
    auto list = contentVersions(ctx, app, req.source, req.projectId, "modpack", "", "");
    if (!list) return list.error();
    if (const ContentVersion* best = pickBestVersion(*list)) version = *best;
  }
  if (!version) return Error("у сборки нет файлов");
  // A version without a file URL cannot be fetched by the launcher. The error carries the
  // version's page URL for a manual download and import.
  if (version->fileUrl.empty())
    return errorf("автор запретил скачивание через лаунчеры. Скачайте архив вручную ({}) и импортируйте его кнопкой «Импорт»",
                  version->pageUrl);

  say(task, "Скачиваю сборку " + req.title);
  // A folder of its own per install: two installs of the same pack never share an archive.
  const fs::path folder = app.dataDir / "cache" / "modpacks" / randID(3);
  const fs::path archive = folder / pathFromUtf8(sanitizeName(version->fileName));
  // Download and import run in one lambda so that the cache folder is removed below whatever their
  // outcome.
  auto inst = [&]() -> Result<Instance> {
    if (auto st = downloadVersionFile(ctx, *version, archive); !st) return st.error();
    return importModpackArchive(app, ctx, task, archive, req.title);
  }();
  std::error_code ignored;
  // Cleanup errors are ignored so that they never hide the install's own result.
  fs::remove_all(folder, ignored);
  if (!inst) return inst.error();
  // The catalogue icon is applied after import, since the import itself knows nothing of it. A
  // failed update fails the task even though the instance exists.
  if (!req.icon.empty()) {
    auto withIcon = updateInstance(app, inst->id, [&](Instance& i) -> Status {
      i.icon = req.icon;
      return {};
    });
    if (!withIcon) return withIcon.error();
  }
  return {};
}

}  // namespace tavro
