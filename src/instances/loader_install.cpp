/*
 * Puts a mod loader's version file into the shared versions folder and returns its id.
 * installLoader picks a version when none is given, validates it, then sends Fabric and Quilt to
 * installProfileJSON and Forge and NeoForge to installForgeLike. installForgeLike downloads the
 * installer into the cache, checks its SHA-1 and reads install_profile.json. When that profile
 * carries versionInfo, the version file and the loader library are copied out of the archive
 * without running anything. Otherwise the installer runs as "java -jar … --installClient", and the
 * install counts only if the expected version file then exists.
 */
#include "instances/loader_install.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "app/app.h"
#include "core/json_impl.h"
#include "game/java_for_version.h"
#include "game/libraries.h"
#include "game/versions.h"
#include "instances/instance.h"
#include "java/discovery.h"
#include "platform/process.h"
#include "remote/downloads.h"
#include "remote/json_request.h"
#include "tasks/task.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/zip.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

std::string lowerASCII(std::string s) {
  // The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative
  // values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool isSHA1Hex(const std::string& s) {
  // A SHA-1 digest is 20 bytes, so 40 hex digits. Case is not checked here because verifyInstaller
  // lowercases first.
  return s.size() == 40 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

Status writeLauncherProfiles(const fs::path& path) {
  // A bare profiles document with a random client token. installByRunning writes it into the
  // Minecraft folder before running an installer when no such file exists there.
  Json doc = {{"profiles", Json::object()}, {"selectedProfile", ""}, {"clientToken", randID(16)}};
  if (auto st = writeFileAtomic(path, jsonCompact(doc)); !st) return st;
  std::error_code ec;
  // The file is already written at this point, so a failing permission change is ignored rather
  // than failing the install.
  fs::permissions(path, static_cast<fs::perms>(0644), fs::perm_options::replace, ec);
  return {};
}

// Old Forge installers carry the version file and the loader's library; nothing is run.
Result<std::string> installFromArchive(App& app, const fs::path& installer, const std::string& mcVersion,
                                       const Json& profile, const Json& versionInfo) {
  // Both values are needed: if either is missing from "install", only the version file is written.
  std::string libCoordinate, libEntry;  // the loader's main library and its entry in the archive
  if (const Json* install = jfind(profile, "install")) {
    jget(*install, "path", libCoordinate);
    jget(*install, "filePath", libEntry);
  }
  if (!versionInfo.is_object()) return Error("установщик повреждён: versionInfo не объект");
  Json info = versionInfo;
  std::string id;
  jget(info, "id", id);
  if (id.empty()) return Error("не найден id версии в установщике");
  // Existing values are kept; a version file that names no parent or jar gets the Minecraft
  // version, so launching resolves it over the vanilla version and its jar.
  if (!jfind(info, "inheritsFrom")) info["inheritsFrom"] = mcVersion;
  if (!jfind(info, "jar")) info["jar"] = mcVersion;
  auto file = versionJSONPath(app, id);
  if (!file) return file.error();
  if (auto st = writeJSON(*file, info); !st) return st.error();
  // The library is read from the archive entry and stored at its Maven path under libraries.
  // safeJoin keeps that path inside the folder, and any failure stops before writing.
  if (!libCoordinate.empty() && !libEntry.empty()) {
    auto lib = readZipEntry(installer, libEntry);
    if (!lib) return errorf("в установщике нет {}", libEntry);
    auto dest = safeJoin(app.mcDir / "libraries", mavenPath(libCoordinate));
    if (!dest) return dest.error();
    if (auto st = writeFileAtomic(*dest, *lib); !st) return st.error();
  }
  return id;
}

Result<std::string> installByRunning(App& app, const Context& ctx, Task* task, const std::string& loader,
                                     const std::string& mcVersion, const std::string& loaderVersion,
                                     const fs::path& installer) {
  std::string id;
  // The id comes from the installer's own version.json. Without one the install cannot be
  // confirmed, so even a clean run ends in the "version did not appear" error.
  if (auto text = readZipEntry(installer, "version.json"))
    if (auto doc = parseJson(*text)) jget(*doc, "id", id);
  std::optional<fs::path> versionFile;  // where the installer is to put the version
  if (!id.empty()) {
    auto file = versionJSONPath(app, id);
    if (!file) return file.error();
    versionFile = *file;
  }
  fs::path profiles = app.mcDir / "launcher_profiles.json";
  // Created only when absent, so an existing profiles file is never overwritten.
  if (!tavro::exists(profiles))
    if (auto st = writeLauncherProfiles(profiles); !st) return st.error();
  // javaForVersion makes sure the vanilla version file is there first.
  auto home = javaForVersion(app, ctx, task, mcVersion);
  if (!home) return home.error();
  std::string title = loaderTitle(loader);
  if (task) task->Msgf("Устанавливаю {} {} (это может занять пару минут)", title, loaderVersion);
  std::string output;
  // The installer's cache folder is the working directory and the Minecraft folder is the target.
  auto problem = runInstaller(ctx, javaBin(*home, true), installer, "--installClient", app.mcDir,
                              installer.parent_path(), output);
  // An error here is the context's, such as a cancel. A non-empty value means the start failed or
  // the exit status was non-zero, and it is reported with the last 15 output lines.
  if (!problem) return problem.error();
  if (!problem->empty())
    return errorf("установщик {} завершился с ошибкой: {}\n{}", title, *problem, lastLines(output, 15));
  // Success is judged by the file the installer was expected to write, not by its exit status
  // alone.
  if (versionFile && tavro::exists(*versionFile)) return id;
  return errorf("установщик отработал, но версия не появилась:\n{}", lastLines(output, 10));
}

}  // namespace

Status verifyInstaller(const Context& ctx, const fs::path& file, const std::string& url) {
  std::string name = pathToUtf8(file.filename());
  auto published = doJSONRaw(ctx, "GET", url + ".sha1", std::nullopt, {});
  if (!published) return wrap(published.error(), fmt::format("нет контрольной суммы для {}", name));
  std::string text(trim(*published));
  // Published files may hold "hash  filename". Only the first word is kept, and when there is no
  // whitespace, npos makes substr take the whole text.
  std::string want = lowerASCII(text.substr(0, text.find_first_of(" \t\r\n")));
  // A missing or malformed checksum fails without removing the file; only a mismatch removes it.
  if (!isSHA1Hex(want)) return errorf("нет контрольной суммы для {}", name);
  auto have = fileSHA1(ctx, file);
  if (!have) return have.error();
  if (*have != want) {
    std::error_code ec;
    fs::remove(file, ec);
    return errorf("контрольная сумма не совпала: {}", name);
  }
  return {};
}

Result<std::string> runInstaller(const Context& ctx, const fs::path& java, const fs::path& installer,
                                 const std::string& mode, const fs::path& target, const fs::path& workDir,
                                 std::string& output) {
  platform::ProcessOptions opts;
  opts.argv = {pathToUtf8(java), "-jar", pathToUtf8(installer), mode, pathToUtf8(target)};
  opts.workDir = workDir;
  auto child = platform::ChildProcess::start(opts);
  // A failed start is returned as the value, so callers report it like a failed run.
  if (!child) return child.error().text();
  platform::ChildProcess& proc = **child;
  // Closed input means an installer that reads stdin sees its end instead of waiting forever.
  proc.closeInput();
  // All output is read before waiting, so the child never blocks on a full pipe; an empty chunk
  // marks the end.
  for (;;) {
    auto chunk = proc.read(ctx);
    if (!chunk) return chunk.error();
    if (chunk->empty()) break;
    output += *chunk;
  }
  auto code = proc.wait(ctx);
  if (!code) return code.error();
  // For example, an exit code of 1 gives "exit status 1".
  if (*code != 0) return fmt::format("exit status {}", *code);
  return std::string();
}

// The pointer points into `versions` and is valid only while that vector lives.
const LoaderVersion* chooseLoaderVersion(const std::vector<LoaderVersion>& versions) {
  if (versions.empty()) return nullptr;
  for (const auto& v : versions)
    if (v.tag == "рекомендуемая") return &v;
  for (const auto& v : versions)
    if (v.stable) return &v;
  return &versions.front();
}

Status checkLoaderVersion(const std::string& version) {
  if (!isSafeSegment(version)) return errorf("недопустимая версия загрузчика: {}", quote(version));
  return {};
}

Result<std::string> installLoader(App& app, const Context& ctx, Task* task, const std::string& loader,
                                  const std::string& mcVersion, const std::string& loaderVersion) {
  std::string version = loaderVersion;
  // With an unknown loader and no version, loaderVersions already fails here. The final error is
  // reached only when a version was given.
  if (version.empty()) {
    auto list = loaderVersions(ctx, app, loader, mcVersion);
    if (!list) return list.error();
    const LoaderVersion* chosen = chooseLoaderVersion(*list);
    if (!chosen) return errorf("для Minecraft {} нет версий {}", mcVersion, loaderTitle(loader));
    version = chosen->version;
  }
  if (auto st = checkLoaderVersion(version); !st) return st.error();
  const Endpoints& ep = app.endpoints;
  if (loader == "fabric")
    return installProfileJSON(app, ctx, task,
                              ep.fabricMeta + fmt::format("/v2/versions/loader/{}/{}/profile/json", mcVersion, version));
  if (loader == "quilt")
    return installProfileJSON(app, ctx, task,
                              ep.quiltMeta + fmt::format("/v3/versions/loader/{}/{}/profile/json", mcVersion, version));
  if (loader == "forge")
    return installForgeLike(
        app, ctx, task, loader, mcVersion, version,
        ep.forgeMaven + fmt::format("/net/minecraftforge/forge/{}/forge-{}-installer.jar", version, version));
  if (loader == "neoforge") {
    // NeoForge's first release line, for 1.20.1, kept Forge's artifact name.
    std::string artifact = mcVersion == "1.20.1" ? "forge" : "neoforge";
    // For example, 21.1.77 gives
    // …/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar. For 1.20.1 the
    // artifact folder and file name use "forge".
    return installForgeLike(app, ctx, task, loader, mcVersion, version,
                            ep.neoforgeMaven + fmt::format("/releases/{}/{}/{}/{}-{}-installer.jar", "net/neoforged",
                                                           artifact, version, artifact, version));
  }
  return errorf("неизвестный загрузчик {}", loader);
}

Result<std::string> installProfileJSON(App& app, const Context& ctx, Task* task, const std::string& url) {
  if (task) task->Msg("Скачиваю профиль загрузчика");
  auto bytes = doJSONRaw(ctx, "GET", url, std::nullopt, {});
  if (!bytes) return bytes.error();
  std::string id;
  auto doc = parseJson(*bytes);
  // The id must be present and non-empty. The bytes are stored as received, not re-serialized from
  // the parsed document.
  if (!doc || !jget(*doc, "id", id) || id.empty()) return Error("профиль загрузчика повреждён");
  auto file = versionJSONPath(app, id);
  if (!file) return file.error();
  if (auto st = writeFileAtomic(*file, *bytes); !st) return st.error();
  return id;
}

Result<std::string> installForgeLike(App& app, const Context& ctx, Task* task, const std::string& loader,
                                     const std::string& mcVersion, const std::string& loaderVersion,
                                     const std::string& installerURL) {
  // The cache file is named after the URL's last segment, e.g. forge-1.20.1-47.3.0-installer.jar.
  // joinSegment refuses a name that would not stay one segment.
  auto file = joinSegment(app.dataDir / "cache" / "installers", installerURL.substr(installerURL.rfind('/') + 1));
  if (!file) return file.error();
  const fs::path& installer = *file;
  if (task) task->Msgf("Скачиваю установщик {} {}", loaderTitle(loader), loaderVersion);
  DL job;
  job.URL = installerURL;
  job.Path = pathToUtf8(installer);
  if (auto st = downloadAll(ctx, task, "Установщик", {job}, false); !st) return st.error();
  // Verification runs after every download call, so a cached installer is checked again before it
  // is opened.
  if (auto st = verifyInstaller(ctx, installer, installerURL); !st) return st.error();

  auto profileText = readZipEntry(installer, "install_profile.json");
  if (!profileText) return wrap(profileText.error(), "установщик повреждён");
  auto profile = parseJson(*profileText);
  if (!profile) return wrap(profile.error(), "установщик повреждён");
  if (!profile->is_object()) return Error("установщик повреждён: install_profile.json не объект");
  // A profile with versionInfo is the old Forge layout, whose archive already holds everything.
  if (const Json* versionInfo = jfind(*profile, "versionInfo"))
    return installFromArchive(app, installer, mcVersion, *profile, *versionInfo);
  return installByRunning(app, ctx, task, loader, mcVersion, loaderVersion, installer);
}

}  // namespace tavro
