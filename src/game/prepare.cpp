/*
 * Brings one version to a launchable state and gathers what a launch needs into Prepared.
 * prepareVersion first loads the merged version and downloads the vanilla client jar, copying it
 * under a loader's id when the loader has no jar. It then resolves and downloads libraries, then
 * assets, logging configuration and finally Java, in that order. Any failing step except logging
 * returns its error. Libraries split into classpath entries and natives, with the game jar
 * appended last. prepareAssets fetches the asset index and downloads each object by hash; for
 * virtual or resource-mapped indexes it also copies objects to their named paths.
 */
#include "game/prepare.h"

#include "app/app.h"
#include "core/json_impl.h"
#include "game/versions.h"
#include "java/provision.h"
#include "remote/downloads.h"
#include "tasks/task.h"
#include "util/files.h"
#include "util/paths.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// A null task is allowed; the message is then dropped.
void say(Task* task, std::string text) {
  if (task) task->Msg(std::move(text));
}

std::string str(const fs::path& p) { return pathToUtf8(p); }

// assets/objects/<first two characters>/<hash>
fs::path objectPath(const fs::path& assets, const std::string& hash) {
  return assets / "objects" / pathFromUtf8(hash.substr(0, 2)) / pathFromUtf8(hash);
}

struct AssetObject {
  std::string name;
  std::string hash;
  int64_t size = 0;
};

Status prepareAssets(App& app, const Context& ctx, Task* task, const Artifact& index, const fs::path& gameDir,
                     Prepared& out) {
  fs::path assets = app.mcDir / "assets";
  // The index id names a file here and a folder of named copies below.
  if (!isSafeSegment(index.id)) return errorf("недопустимый идентификатор: {}", quote(index.id));
  fs::path indexPath = assets / "indexes" / pathFromUtf8(index.id + ".json");
  out.AssetIndex = index.id;
  say(task, "Проверяю ресурсы игры");
  // The index download passes true as the final flag, while the object download below passes
  // false.
  if (auto st = downloadAll(ctx, task, "Индекс ресурсов", {DL{index.url, str(indexPath), index.sha1, index.size, false, {}}},
                            true);
      !st)
    return st;

  auto j = readJSON(indexPath);
  if (!j) return wrap(j.error(), "индекс ресурсов повреждён");
  std::vector<AssetObject> objects;
  // A missing or non-object "objects" yields no objects, and the index is still accepted.
  if (const Json* objs = jfind(*j, "objects"); objs && objs->is_object()) {
    for (auto it = objs->begin(); it != objs->end(); ++it) {
      AssetObject o{it.key(), "", 0};
      jget(it.value(), "hash", o.hash);
      jget(it.value(), "size", o.size);
      // Objects are stored under their hash and its first two characters.
      if (o.hash.size() >= 2 && !(isSafeSegment(o.hash) && isSafeSegment(o.hash.substr(0, 2))))
        return wrap(Error(fmt::format("недопустимый идентификатор: {}", quote(o.hash))), "индекс ресурсов повреждён");
      objects.push_back(std::move(o));
    }
  }
  bool isVirtual = false, mapToResources = false;
  jget(*j, "virtual", isVirtual);
  jget(*j, "map_to_resources", mapToResources);

  std::vector<DL> jobs;
  for (const auto& o : objects) {
    // Hashes shorter than two characters have no prefix folder, so they are skipped here and when
    // copying.
    if (o.hash.size() < 2) continue;
    std::string prefix = o.hash.substr(0, 2);
    // The URL is the resources base, the two-character prefix and the hash, so hash "abcd" gives
    // base + "/ab/abcd". The hash doubles as the expected SHA1.
    jobs.push_back(DL{app.endpoints.mojangResources + "/" + prefix + "/" + o.hash, str(objectPath(assets, o.hash)),
                      o.hash, o.size, false, {}});
  }
  // After this, GameAssets points at the hashed store unless named copies follow.
  if (auto st = downloadAll(ctx, task, "Ресурсы", jobs, false); !st) return st;
  out.GameAssets = str(assets);

  if (isVirtual || mapToResources) {
    // map_to_resources wins over virtual: the target is the game folder's resources. Otherwise it
    // is assets/virtual/<index id>.
    fs::path target = mapToResources ? gameDir / "resources" : assets / "virtual" / pathFromUtf8(index.id);
    for (const auto& o : objects) {
      if (o.hash.size() < 2) continue;
      // Object names come from the index; a name that safeJoin refuses is skipped.
      auto dest = safeJoin(target, o.name);
      if (!dest) continue;
      // An existing file that passes fileValid for the object's size is kept. A failed copy is
      // ignored.
      if (!fileValid(ctx, *dest, "", o.size, false))
        (void)copyFile(objectPath(assets, o.hash), *dest);
    }
    // GameAssets now points at the named copies instead of the hashed store.
    out.GameAssets = str(target);
  }
  return {};
}

}  // namespace

int64_t fileSize(const fs::path& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

Result<Prepared> prepareVersion(App& app, const Context& ctx, Task* task, const std::string& versionId,
                                const fs::path& gameDir, bool checkHash, const std::string& javaOverride) {
  Prepared out;
  say(task, fmt::format("Читаю описание версии {}", versionId));
  auto v = loadVersionDepth(ctx, app, versionId, 0);
  if (!v) return v.error();
  out.V = std::move(*v);
  const VersionJSON& V = out.V;
  // jarVersion names the version whose jar the game runs. Without it there is no jar to prepare.
  if (V.jarVersion.empty()) return errorf("у версии {} нет файла игры", versionId);

  // The client download is looked up in the version file of jarVersion, not in the merged V.
  auto jarFile = readVersionFile(app, V.jarVersion);
  if (!jarFile) return jarFile.error();
  auto baseJarPath = versionJarPath(app, V.jarVersion);
  if (!baseJarPath) return baseJarPath.error();
  const fs::path& baseJar = *baseJarPath;
  // Without a "client" entry nothing is downloaded, and baseJar is used as it stands.
  if (auto client = jarFile->downloads.find("client"); client != jarFile->downloads.end()) {
    say(task, fmt::format("Скачиваю Minecraft {}", V.jarVersion));
    DL job{client->second.url, str(baseJar), client->second.sha1, client->second.size, false, {}};
    if (auto st = downloadAll(ctx, task, "Файл игры", {job}, checkHash); !st) return st.error();
  }

  // A loader version without a jar of its own runs a copy of the vanilla jar under its id.
  fs::path gameJar = baseJar;
  // This applies when the version runs another version's jar and names no jar itself.
  if (V.jarVersion != V.id && V.jar.empty()) {
    auto own = versionJarPath(app, V.id);
    if (!own) return own.error();
    gameJar = *own;
    // The copy is redone only when fileValid rejects it against the base jar's size. A missing
    // base jar gives size 0.
    if (!fileValid(ctx, gameJar, "", fileSize(baseJar), false))
      if (auto st = copyFile(baseJar, gameJar); !st) return st.error();
  }

  // Libraries live under mcDir/libraries and are matched against hostOsFacts, the facts of the
  // machine running the process.
  auto libs = resolveLibraries(V, app.mcDir / "libraries", app.endpoints, hostOsFacts());
  std::vector<DL> jobs;
  for (const auto& l : libs)
    if (!l.URL.empty()) jobs.push_back(DL{l.URL, str(l.Path), l.SHA1, l.Size, l.Optional, {}});
  if (auto st = downloadAll(ctx, task, "Библиотеки", jobs, checkHash); !st) return st.error();
  for (const auto& l : libs) {
    // A missing optional library is left out of both lists; a missing required one fails
    // preparation.
    if (!tavro::exists(l.Path)) {
      if (l.Optional) continue;
      return errorf("не хватает библиотеки {} — переустановите сборку", l.Name);
    }
    if (l.Native)
      out.Natives.push_back(l);
    else
      out.Classpath.push_back(str(l.Path));
  }
  // The game jar goes after every library.
  out.Classpath.push_back(str(gameJar));

  if (V.assetIndex)
    if (auto st = prepareAssets(app, ctx, task, *V.assetIndex, gameDir, out); !st) return st.error();

  // Logging never fails preparation: a refused id or a failed download just leaves LoggingArg
  // empty.
  if (V.logging && V.logging->client && !V.logging->client->file.url.empty()) {
    const LoggingClient& lc = *V.logging->client;
    if (auto cfg = joinSegment(app.mcDir / "assets" / "log_configs", lc.file.id)) {
      DL job{lc.file.url, str(*cfg), lc.file.sha1, lc.file.size, false, {}};
      if (downloadAll(ctx, task, "Настройки логов", {job}, true)) {
        std::string arg = lc.argument;
        // Every "${path}" (7 characters) is replaced by the config file path.
        for (size_t at; (at = arg.find("${path}")) != std::string::npos;) arg.replace(at, 7, str(*cfg));
        out.LoggingArg = arg;
      }
    }
  }

  if (!javaOverride.empty()) {
    out.JavaHome = javaOverride;
  } else {
    // Without a javaVersion component, the defaults are component "jre-legacy" and major version
    // 8.
    std::string component = "jre-legacy";
    int major = 8;
    if (V.javaVersion && !V.javaVersion->component.empty()) {
      component = V.javaVersion->component;
      major = V.javaVersion->majorVersion;
    }
    auto java = ensureJava(app, ctx, task, component, major);
    if (!java) return java.error();
    out.JavaHome = str(*java);
  }
  return out;
}

}  // namespace tavro
