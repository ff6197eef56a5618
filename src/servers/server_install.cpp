// Installing server software into a server's working folder, per kind.
#include <fmt/core.h>
#include <re2/re2.h>

#include <algorithm>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "game/java_for_version.h"
#include "game/versions.h"
#include "instances/loader_install.h"
#include "instances/loader_versions.h"
#include "java/discovery.h"
#include "remote/downloads.h"
#include "remote/json_request.h"
#include "servers/properties.h"
#include "servers/server_manager.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/zip.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Sent as the User-Agent header on both Bedrock requests: the query for the newest download link
// and the archive download itself.
const char* kBedrockAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36 "
    "TavroLauncher";

// Where the Forge and NeoForge installers put each version's libraries, one folder a version.
const std::vector<std::string> kForgeLibraryRoots = {"net/minecraftforge/forge", "net/neoforged/neoforge",
                                                     "net/neoforged/forge"};

// A relative path as text with "/" between its parts, whatever the system's separator.
std::string slashed(const fs::path& rel) {
  std::string text = pathToUtf8(rel);
  // Backslashes become slashes so that the text compares equal to the kKept names and forms the
  // same argument-file path on any system.
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Errors are ignored on purpose, because the file is usually missing before a fresh download.
void removeFile(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// Loads the version's metadata first, then downloads the server entry it lists. The download is
// checked against that entry's SHA-1 and size. A version without a server entry, or with an empty
// URL, is refused. Only `command` changes in c.
Status installVanilla(App& app, const Context& ctx, Task* task, ServerConfig& c, const fs::path& dir) {
  if (task) task->Msgf("Скачиваю сервер Minecraft {}", c.mcVersion);
  if (auto st = ensureVanillaVersion(ctx, app, c.mcVersion); !st) return st;
  auto v = readVersionFile(app, c.mcVersion);
  if (!v) return v.error();
  auto server = v->downloads.find("server");
  if (server == v->downloads.end() || server->second.url.empty())
    return errorf("у версии {} нет официального сервера", c.mcVersion);
  DL job{server->second.url, pathToUtf8(dir / "server.jar"), server->second.sha1, server->second.size};
  if (auto st = downloadAll(ctx, task, "Сервер", {job}, true); !st) return st;
  c.command = {"-jar", "server.jar"};
  return {};
}

// Uses the first build whose channel is "stable" in any letter case, and otherwise the first build
// listed. The build's numeric id becomes loaderVersion: build 123 gives "123", and a missing id
// gives "0".
Status installPaper(App& app, const Context& ctx, Task* task, ServerConfig& c, const fs::path& dir) {
  if (task) task->Msgf("Ищу сборку Paper для {}", c.mcVersion);
  auto builds = doJSON(ctx, "GET", app.endpoints.paperFill + "/v3/projects/paper/versions/" + c.mcVersion + "/builds",
                       std::nullopt, {});
  if (!builds) return wrap(builds.error(), "Paper");
  if (!builds->is_array() || builds->empty()) return errorf("для {} нет сборок Paper", c.mcVersion);
  const Json* build = &builds->front();
  for (const auto& b : *builds) {
    std::string channel;
    jget(b, "channel", channel);
    if (lowerUtf8(channel) == "stable") {
      build = &b;
      break;
    }
  }
  const Json* downloads = jfind(*build, "downloads");
  const Json* chosen = nullptr;
  if (downloads && downloads->is_object() && !downloads->empty()) {
    // Prefers the "server:default" download and falls back to the first entry of the downloads
    // object.
    chosen = jfind(*downloads, "server:default");
    if (!chosen) chosen = &downloads->begin().value();
  }
  std::string url, sha256;
  if (chosen) {
    jget(*chosen, "url", url);
    if (const Json* sums = jfind(*chosen, "checksums")) jget(*sums, "sha256", sha256);
  }
  // A chosen download without a sha256 still gets this far, but checkDigest then fails on the
  // empty digest, so such a build is never kept.
  if (url.empty()) return Error("Paper не вернул ссылку на файл");
  fs::path jar = dir / "paper.jar";
  removeFile(jar);  // always fetched anew
  if (auto st = downloadAll(ctx, task, "Paper", {DL{url, pathToUtf8(jar)}}, false); !st) return st;
  if (auto st = checkDigest(ctx, jar, sha256, false); !st) return st;
  removeFile(dir / "paper.jar.build");
  int64_t id = 0;
  jget(*build, "id", id);
  c.loaderVersion = std::to_string(id);
  c.command = {"-jar", "paper.jar"};
  return {};
}

Status installPurpur(App& app, const Context& ctx, Task* task, ServerConfig& c, const fs::path& dir) {
  if (task) task->Msgf("Скачиваю Purpur {}", c.mcVersion);
  // The build answer names the build and its digest; that very build is downloaded, so a
  // newer build published meanwhile cannot slip in unchecked.
  std::string base = app.endpoints.purpurApi + "/v2/purpur/" + c.mcVersion;
  // The "latest" answer names both the build and its MD5, and the download URL is built from that
  // same build number.
  auto latest = doJSON(ctx, "GET", base + "/latest", std::nullopt, {});
  if (!latest) return wrap(latest.error(), "Purpur");
  std::string build, md5;
  jget(*latest, "build", build);
  jget(*latest, "md5", md5);
  // The build number becomes part of the download path, so it has to pass isSafeSegment.
  if (!isSafeSegment(build)) return Error("Purpur: нет сборки");
  fs::path jar = dir / "purpur.jar";
  removeFile(jar);
  if (auto st = downloadFile(ctx, DL{base + "/" + build + "/download", pathToUtf8(jar)}); !st)
    return wrap(st.error(), "Purpur");
  // Purpur's digest is an MD5, hence md5 = true. On a mismatch checkDigest deletes purpur.jar.
  if (auto st = checkDigest(ctx, jar, md5, true); !st) return wrap(st.error(), "Purpur");
  c.command = {"-jar", "purpur.jar"};
  return {};
}

Status installFabric(App& app, const Context& ctx, Task* task, ServerConfig& c, const fs::path& dir) {
  if (task) task->Msgf("Скачиваю сервер Fabric {}", c.mcVersion);
  auto loaders = loaderVersions(ctx, app, "fabric", c.mcVersion);
  if (!loaders) return loaders.error();
  // chooseLoaderVersion returns null when no loader fits the game version, and the install then
  // fails.
  const LoaderVersion* loader = chooseLoaderVersion(*loaders);
  if (!loader) return errorf("Fabric не поддерживает {}", c.mcVersion);
  if (auto st = checkLoaderVersion(loader->version); !st) return st;
  auto installers = doJSON(ctx, "GET", app.endpoints.fabricMeta + "/v2/versions/installer", std::nullopt, {});
  if (!installers) return installers.error();
  std::string installer;
  // The installer version is the first entry flagged stable, or the first entry when none is. An
  // answer that is not an array leaves the name empty.
  if (installers->is_array()) {
    for (const auto& i : *installers) {
      bool stable = false;
      if (jget(i, "stable", stable) && stable) {
        jget(i, "version", installer);
        break;
      }
    }
    if (installer.empty() && !installers->empty()) jget(installers->front(), "version", installer);
  }
  if (!isSafeSegment(installer)) return Error("Fabric: нет установщика");
  fs::path jar = dir / "fabric-server-launch.jar";
  removeFile(jar);
  // For example, game 1.21.1, loader 0.16.0 and installer 1.0.1 give
  // ".../v2/versions/loader/1.21.1/0.16.0/1.0.1/server/jar".
  std::string url = app.endpoints.fabricMeta + fmt::format("/v2/versions/loader/{}/{}/{}/server/jar", c.mcVersion,
                                                           loader->version, installer);
  if (auto st = downloadFile(ctx, DL{url, pathToUtf8(jar)}); !st) return st;
  c.loaderVersion = loader->version;
  c.command = {"-jar", "fabric-server-launch.jar"};
  return {};
}

// Every version folder of the loader's libraries but `keep`: an update leaves the old
// version's libraries behind, and its argument file would otherwise still be found.
void removeOtherForgeVersions(const fs::path& dir, const std::string& keep) {
  // Goes through each library root and removes every version folder not named `keep`. Roots that
  // do not exist contribute no entries.
  for (const auto& rel : kForgeLibraryRoots)
    for (const auto& entry : dirEntriesSorted(dir / "libraries" / pathFromUtf8(rel))) {
      std::error_code ec;
      if (entry.is_directory(ec) && pathToUtf8(entry.path().filename()) != keep) fs::remove_all(entry.path(), ec);
    }
}

// A loaderVersion already in the record is installed again as it stands. Only when it is empty is
// a version chosen from the list. The loader runs its own installer with a Java suited to the game
// version, and the start command is then read from the files it left behind.
Status installForge(App& app, const Context& ctx, Task* task, ServerConfig& c, const fs::path& dir) {
  std::string title(serverTypeTitle(c.type));
  auto list = loaderVersions(ctx, app, c.type, c.mcVersion);
  if (!list) return list.error();
  std::string version = c.loaderVersion;
  if (version.empty()) {
    const LoaderVersion* chosen = chooseLoaderVersion(*list);
    if (!chosen) return errorf("{} не поддерживает {}", title, c.mcVersion);
    version = chosen->version;
  }
  if (auto st = checkLoaderVersion(version); !st) return st;
  std::string url;
  if (c.type == "forge") {
    url = app.endpoints.forgeMaven + fmt::format("/net/minecraftforge/forge/{0}/forge-{0}-installer.jar", version);
  } else {
    // NeoForge's 1.20.1 builds live under the "forge" artifact. For example, version 47.1.106
    // gives ".../releases/net/neoforged/forge/47.1.106/forge-47.1.106-installer.jar".
    std::string artifact = c.mcVersion == "1.20.1" ? "forge" : "neoforge";
    url = app.endpoints.neoforgeMaven +
          fmt::format("/releases/net/neoforged/{0}/{1}/{0}-{1}-installer.jar", artifact, version);
  }
  // The cached installer is named after the URL's last segment, so each loader version has its own
  // file under cache/installers.
  auto installer = joinSegment(app.dataDir / "cache" / "installers", url.substr(url.rfind('/') + 1));
  if (!installer) return installer.error();
  if (task) task->Msgf("Скачиваю установщик {}", title);
  if (auto st = downloadAll(ctx, task, "Установщик", {DL{url, pathToUtf8(*installer)}}, false); !st) return st;
  if (auto st = verifyInstaller(ctx, *installer, url); !st) return st;
  auto home = javaForVersion(app, ctx, task, c.mcVersion);
  if (!home) return home.error();
  if (task) task->Msgf("Устанавливаю сервер {} {} (пара минут)", title, version);
  std::string output;
  // An error from runInstaller means the installer could not be run at all. A non-empty `problem`
  // means it ran and failed; the message then carries its last 15 output lines.
  auto problem = runInstaller(ctx, javaBin(*home, true), *installer, "--installServer", dir, dir, output);
  if (!problem) return problem.error();
  if (!problem->empty()) return errorf("установщик завершился с ошибкой: {}\n{}", *problem, lastLines(output, 15));
  // Old version folders go before detection, so detectForgeServerCmd cannot pick up an argument
  // file left by an earlier version.
  removeOtherForgeVersions(dir, version);
  auto cmd = detectForgeServerCmd(dir, version);
  if (!cmd) return cmd.error();
  c.command = *cmd;
  c.loaderVersion = version;
  return {};
}

// An empty or "latest" mcVersion asks the links service for the current Windows server archive.
// Any other value builds the download URL from that version directly. The archive is unpacked into
// `scratch` and then copied into `dir`.
Status installBedrock(App& app, const Context& ctx, Task* task, ServerConfig& c, const fs::path& dir,
                      const fs::path& scratch) {
  const Headers agent = {{"User-Agent", kBedrockAgent}};
  std::string url;
  if (c.mcVersion.empty() || c.mcVersion == "latest") {
    if (task) task->Msg("Узнаю последнюю версию Bedrock-сервера");
    auto links = doJSON(ctx, "GET", app.endpoints.bedrockLinks + "/api/v1.0/download/links", std::nullopt, agent);
    if (!links) return wrap(links.error(), "не удалось узнать последнюю версию Bedrock-сервера");
    if (const Json* result = jfind(*links, "result"))
      if (const Json* list = jfind(*result, "links"); list && list->is_array())
        for (const auto& l : *list) {
          std::string type;
          // The loop does not stop at a match, so every matching entry overwrites url and the last
          // one listed wins.
          if (jget(l, "downloadType", type) && type == "serverBedrockWindows") jget(l, "downloadUrl", url);
        }
    if (url.empty()) return Error("Mojang не вернул ссылку на Bedrock-сервер");
    std::string version;
    if (RE2::PartialMatch(url, R"(bedrock-server-([0-9.]+)\.zip)", &version)) c.loaderVersion = version;
  } else {
    // The version is placed into the URL path, so it must pass isSafeSegment.
    if (!isSafeSegment(c.mcVersion)) return errorf("недопустимая версия: {}", quote(c.mcVersion));
    url = app.endpoints.bedrockDownloads + "/bedrockdedicatedserver/bin-win/bedrock-server-" + c.mcVersion + ".zip";
    c.loaderVersion = c.mcVersion;
  }

  fs::path archive = app.dataDir / "cache" / "bedrock-server.zip";
  // The destructor removes the archive and the scratch folder on every return below, whether the
  // install succeeds or fails.
  struct Cleanup {
    fs::path archive, scratch;
    ~Cleanup() {
      std::error_code ec;
      fs::remove(archive, ec);
      fs::remove_all(scratch, ec);
    }
  } cleanup{archive, scratch};
  if (task) task->Msgf("Скачиваю Bedrock-сервер {}", c.loaderVersion);
  removeFile(archive);
  DL job{url, pathToUtf8(archive)};
  job.Headers = agent;
  if (auto st = downloadAll(ctx, task, "Bedrock-сервер", {job}, false); !st) return st;

  if (task) task->Msg("Распаковываю");
  std::error_code ec;
  // Clears any earlier unpack first, so that none of its files are copied along with the new ones.
  fs::remove_all(scratch, ec);
  if (auto n = extractZip(archive, scratch, ""); !n) return n.error();
  // The user's settings and lists survive an update; new settings keys are merged in.
  static const std::set<std::string> kKept = {"server.properties", "allowlist.json", "permissions.json",
                                              "whitelist.json"};
  // `rel` is the whole relative path, so only top-level files can match kKept. A nested file with
  // one of those names is overwritten. Top-level kept files that already exist are skipped, and
  // server.properties is merged instead.
  for (auto it = fs::recursive_directory_iterator(scratch, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = slashed(it->path().lexically_relative(scratch));
    fs::path dest = dir / it->path().lexically_relative(scratch);
    if (kKept.count(rel) && tavro::exists(dest)) {
      if (rel == "server.properties") mergeBedrockProps(it->path(), dest);
      continue;
    }
    if (auto st = copyFile(it->path(), dest); !st) return st;
  }
  // A walk error ends the loop early and fails the install, leaving the files copied so far in
  // place.
  if (ec) return fsError("walk", scratch, ec);
  c.command = {"bedrock_server.exe"};
  return {};
}

}  // namespace

// Lowercases the wanted digest before comparing, so a publisher's uppercase hex still matches. The
// computed digest is compared exactly as returned. An empty `want` fails before the file is even
// read.
Status checkDigest(const Context& ctx, const fs::path& file, const std::string& want, bool md5) {
  std::string name = pathToUtf8(file.filename());
  if (want.empty()) return errorf("нет контрольной суммы для {}", name);
  auto have = md5 ? fileMD5(ctx, file) : fileSHA256(ctx, file);
  if (!have) return have.error();
  std::string lower = want;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (*have != lower) {
    std::error_code ec;
    // A file that fails the check is deleted, so it cannot be started later.
    fs::remove(file, ec);
    return errorf("контрольная сумма не совпала: {}", name);
  }
  return {};
}

// Dispatches on the kind; "crossplay" installs Paper and then its plugins. c is edited in place.
// When a step fails, the edits stay in c but the record is not saved, and `installed` stays
// unchanged.
Status ServerManager::Install(const Context& ctx, Task* task, ServerConfig& c) {
  fs::path dir = Dir(c.id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fsError("mkdir", dir, ec);
  Status st;
  if (c.type == "vanilla")
    st = installVanilla(app_, ctx, task, c, dir);
  else if (c.type == "paper" || c.type == "crossplay")
    st = installPaper(app_, ctx, task, c, dir);
  else if (c.type == "purpur")
    st = installPurpur(app_, ctx, task, c, dir);
  else if (c.type == "fabric")
    st = installFabric(app_, ctx, task, c, dir);
  else if (c.type == "forge" || c.type == "neoforge")
    st = installForge(app_, ctx, task, c, dir);
  else if (c.type == "bedrock")
    st = installBedrock(app_, ctx, task, c, dir, root() / pathFromUtf8(c.id) / "unpack-tmp");
  else
    return Error("неизвестный тип сервера");
  if (c.type == "crossplay" && st) st = installCrossplayPlugins(ctx, task, c);
  if (!st) return st;
  // Fabric and NeoForge get the Geyser mods only when a Bedrock port has been set.
  if (c.bedrockPort > 0 && (c.type == "fabric" || c.type == "neoforge"))
    if (auto geyser = installModdedGeyser(ctx, task, c); !geyser) return geyser;
  // Java kinds must also find a suitable Java runtime before `installed` is set.
  if (isJavaServer(c.type))
    if (auto home = javaForVersion(app_, ctx, task, c.mcVersion); !home) return home.error();
  c.installed = true;
  return Save(c);
}

Result<std::vector<std::string>> detectForgeServerCmd(const fs::path& dir, const std::string& version) {
  auto argFile = [&](const fs::path& file) {
    // For example, libraries/net/neoforged/neoforge/21.1.77/win_args.txt gives the single argument
    // "@libraries/net/neoforged/neoforge/21.1.77/win_args.txt", relative to dir.
    return std::vector<std::string>{"@" + slashed(file.lexically_relative(dir))};
  };
  // The version is joined into a path, so an exact lookup is only tried when it is a safe segment.
  if (!version.empty() && isSafeSegment(version))
    for (const auto& rel : kForgeLibraryRoots) {
      fs::path file = dir / "libraries" / pathFromUtf8(rel) / pathFromUtf8(version) / "win_args.txt";
      if (tavro::exists(file)) return argFile(file);
    }
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir / "libraries", ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename() == "win_args.txt" && it->is_regular_file(ec)) found.push_back(it->path());
  // Otherwise the smallest path found, by path comparison, is used, so the choice does not depend
  // on the order of the directory walk.
  if (!found.empty()) return argFile(*std::min_element(found.begin(), found.end()));
  // Last resort: the first .jar in sorted order whose name starts with "forge-" or "neoforge-" and
  // does not contain "installer".
  for (const auto& entry : dirEntriesSorted(dir)) {
    std::string name = pathToUtf8(entry.path().filename());
    bool jar = name.size() > 4 && name.compare(name.size() - 4, 4, ".jar") == 0;
    if (jar && name.find("installer") == std::string::npos &&
        (name.rfind("forge-", 0) == 0 || name.rfind("neoforge-", 0) == 0))
      return std::vector<std::string>{"-jar", name};
  }
  return Error("установщик не создал файлы для запуска сервера");
}

// Only keys missing from the existing file are passed to writeProperties, so the user's values
// stay as they are. A write error is ignored.
void mergeBedrockProps(const fs::path& fresh, const fs::path& existing) {
  Properties have = readProperties(existing, PropMode::bedrock);
  Properties missing;
  for (auto& [key, value] : readProperties(fresh, PropMode::bedrock))
    if (!have.count(key)) missing.emplace(key, value);
  if (!missing.empty()) (void)writeProperties(existing, missing, PropMode::bedrock);
}

}  // namespace tavro
