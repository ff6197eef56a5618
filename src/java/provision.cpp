/*
 * Makes a Java runtime available for a wanted major version, downloading one when none is present.
 * ensureJava tries, in order: a provided official runtime under dataDir/runtime/<component>, a
 * Java found on the computer, and an already unpacked Temurin. It then takes the component's named
 * lock, checks again, and downloads from the Mojang runtime list, falling back to Eclipse Temurin.
 * A runtime folder counts as installed only when its marker file and its executable both exist,
 * and the marker is written last, so an interrupted install is never taken as done. Temurin
 * archives are checked against the publisher's SHA-256 before being unpacked in a scratch folder
 * and renamed into place.
 */
#include "java/provision.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/log.h"
#include "java/discovery.h"
#include "java/module.h"
#include "java/tar_gz.h"
#include "remote/downloads.h"
#include "remote/json_request.h"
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

// Its content is the runtime's version name, or "temurin" for Temurin installs.
constexpr const char* kMarker = ".tavro-ok";
// Appended to each base address in app.endpoints.mojangRuntime, tried in order.
constexpr const char* kRuntimeListPath =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";
// Only x64 packages are requested; the os name and archive type follow the platform the program is
// built for.
constexpr const char* kTemurinArch = "x64";

#ifdef _WIN32
constexpr const char* kTemurinOs = "windows";
constexpr const char* kTemurinExt = ".zip";
#else
constexpr const char* kTemurinOs = "linux";
constexpr const char* kTemurinExt = ".tar.gz";
#endif

// Every runtime lives in its own folder here, named after its component or as temurin-<major>.
fs::path runtimeDir(const App& app) { return app.dataDir / "runtime"; }

// Removes a file or folder tree when the scope ends, whatever the outcome.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(fs::path path) : path_(std::move(path)) {}
  // Uses the error_code overload so the destructor never throws; a failed removal is ignored.
  ~RemoveOnExit() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Not copyable, so no second object removes the same path.
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

 private:
  fs::path path_;
};

void say(Task* task, std::string text) {
  // task may be null for callers without one; their messages are dropped.
  if (task) task->Msg(std::move(text));
}

bool installed(const fs::path& home) {
  // Both are required: a folder with an executable but no marker is a partial install.
  return tavro::exists(home / kMarker) && tavro::exists(javaBin(home, true));
}

Status writeMarker(const fs::path& home, std::string_view content) {
  fs::path marker = home / kMarker;
  // The atomic write means a half-written marker never appears.
  if (auto st = writeFileAtomic(marker, content); !st) return st;
  std::error_code ec;
  // Mode 0644 replaces whatever mode the file was created with; a failure here fails the install.
  fs::permissions(marker, static_cast<fs::perms>(0644), fs::perm_options::replace, ec);
  if (ec) return fsError("chmod", marker, ec);
  return {};
}

// The major itself, then (above 8) the long-term releases newer than it: a newer Java runs
// what an older one would, a Java 8 program may not run on anything else.
std::vector<int> temurinCandidates(int major) {
  // For example, 8 gives [8]; 11 gives [11, 17, 21, 25]; 21 gives [21, 25]; 25 gives [25].
  std::vector<int> out{major};
  if (major > 8)
    for (int lts : {17, 21, 25})
      if (lts > major) out.push_back(lts);
  return out;
}

std::optional<fs::path> installedTemurin(const App& app, int major) {
  // The first installed candidate wins, so the exact major is preferred over a newer long-term
  // release.
  for (int n : temurinCandidates(major))
    if (fs::path home = runtimeDir(app) / fmt::format("temurin-{}", n); installed(home)) return home;
  return std::nullopt;
}

const Json* firstEntry(const Json* list) {
  // The first element of a non-empty array, else null.
  return list && list->is_array() && !list->empty() ? &(*list)[0] : nullptr;
}

std::string jstring(const Json* obj, std::string_view outer, std::string_view key) {
  std::string out;
  // obj[outer][key] as a string, or empty when any step is missing.
  if (const Json* inner = obj ? jfind(*obj, outer) : nullptr) jget(*inner, key, out);
  return out;
}

Result<Json> fetchRuntimeList(App& app, const Context& ctx) {
  std::optional<Error> last;
  for (const std::string& base : app.endpoints.mojangRuntime) {
    auto list = doJSON(ctx, "GET", base + kRuntimeListPath, std::nullopt, {});
    // The first base that answers wins. A done context stops the loop, so a cancelled call tries
    // no more bases.
    if (list) return list;
    last = list.error();
    if (ctx.done()) break;
  }
  // With no bases configured there is no earlier error to wrap.
  if (!last) return Error("список Java недоступен");
  return wrap(*last, "список Java недоступен");
}

struct TemurinPackage {
  std::string link;
  std::string sha256;
};

// The newest generally available build's package with the checksum its publisher gives for
// it: an archive that will run is not unpacked unverified.
Result<TemurinPackage> temurinPackage(App& app, const Context& ctx, int major, const std::string& image) {
  std::string url =
      fmt::format("{}/v3/assets/latest/{}/hotspot?architecture={}&image_type={}&os={}&vendor=eclipse",
                  app.endpoints.adoptium, major, kTemurinArch, image, kTemurinOs);
  auto assets = doJSON(ctx, "GET", url, std::nullopt, {});
  if (!assets) return assets.error();
  // The reply is matched again on architecture, os and image type, and an asset without a link or
  // checksum is skipped. A non-array reply or no match gives the no-build error.
  if (assets->is_array()) {
    for (const Json& asset : *assets) {
      const Json* binary = jfind(asset, "binary");
      if (!binary) continue;
      std::string arch, os, imageType;
      jget(*binary, "architecture", arch);
      jget(*binary, "os", os);
      jget(*binary, "image_type", imageType);
      TemurinPackage pkg{jstring(binary, "package", "link"), jstring(binary, "package", "checksum")};
      if (arch == kTemurinArch && os == kTemurinOs && imageType == image && !pkg.link.empty() &&
          !pkg.sha256.empty())
        return pkg;
    }
  }
  return Error("нет сборки для этой системы");
}

Result<fs::path> temurinAttempt(App& app, const Context& ctx, Task* task, int major,
                                const std::string& image) {
  auto pkg = temurinPackage(app, ctx, major, image);
  if (!pkg) return pkg.error();
  fs::path archive =
      app.dataDir / "cache" / fmt::format("temurin-{}-{}-{}{}", major, kTemurinArch, image, kTemurinExt);
  say(task, fmt::format("Скачиваю Java {} (Eclipse Temurin, ~50 МБ)", major));
  if (auto st = downloadFile(ctx, DL{pkg->link, pathToUtf8(archive), "", 0, false, {}}); !st)
    return st.error();
  // Armed after the download succeeds, so the archive is deleted on every later outcome: a
  // checksum mismatch, a failed unpack, or success.
  RemoveOnExit removeArchive(archive);
  auto digest = fileSHA256(ctx, archive);
  if (!digest) return digest.error();
  // The published sum is lower-cased before the comparison.
  if (*digest != lowerUtf8(pkg->sha256))
    return errorf("контрольная сумма не совпала: {}", pathToUtf8(archive.filename()));
  // The candidate's own major names the install folder, temurin-<n>.
  return unpackJava(app, archive, major);
}

// The first regular file named like the Java executable inside a bin folder, walking the
// tree in lexical order; its home is the folder above bin.
std::optional<fs::path> findJavaHome(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // Errors while listing end the listing quietly, so an unreadable folder just yields no entries.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  // Entries are sorted by filename, so which java is taken doesn't depend on directory order.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : entries) {
    // symlink_status means links are neither entered as folders nor accepted as the executable.
    auto type = e.symlink_status(ec).type();
    // The executable counts only directly inside a folder named bin, e.g. work/X/bin/java gives
    // work/X.
    if (type == fs::file_type::regular && e.path().filename() == pathFromUtf8(javaExeName()) &&
        folder.filename() == "bin")
      return folder.parent_path();
    if (type == fs::file_type::directory)
      if (auto home = findJavaHome(e.path())) return home;
  }
  return std::nullopt;
}

Status extractArchive(const fs::path& archive, const fs::path& destination) {
#ifndef _WIN32
  // Temurin ships tar.gz for POSIX systems only; the Windows program reads zip archives alone.
  if (archive.extension() != ".zip") return extractTarGz(archive, destination);
#endif
  // On Windows every archive goes to the zip reader; elsewhere only .zip archives do.
  if (auto files = extractZip(archive, destination, ""); !files) return files.error();
  return {};
}

}  // namespace

Result<fs::path> ensureJava(App& app, const Context& ctx, Task* task, std::string component, int major) {
  // For example, (java-runtime-alpha, 8) and (anything, 16) both become (java-runtime-gamma, 17).
  if (major == 16 || component == "java-runtime-alpha") {
    component = "java-runtime-gamma";
    major = 17;
  }
  // When joinSegment rejects the component as a folder name, the official-runtime checks are
  // skipped.
  auto mojangHome = joinSegment(runtimeDir(app), component);
  if (mojangHome && installed(*mojangHome)) return *mojangHome;
  // A Java found on the computer is preferred over a Temurin download, but only after a provided
  // official runtime.
  if (fs::path home = pickSystemJava(app, major); !home.empty()) {
    say(task, fmt::format("Использую Java, найденную на компьютере: {}", pathToUtf8(home)));
    return home;
  }
  if (auto home = installedTemurin(app, major)) return *home;

  // A second caller that needs the same runtime waits for the first one's downloads and
  // then finds the runtime installed instead of fetching it a second time.
  auto held = javaModule(app).runtimes.acquire(ctx, component);
  // A failed acquire ends the call with its error, before any download.
  if (!held) return held.error();
  // Checked again because another caller may have finished installing while this one waited.
  if (mojangHome && installed(*mojangHome)) return *mojangHome;
  if (auto home = installedTemurin(app, major)) return *home;

  say(task, fmt::format("Скачиваю Java {}", major));
  auto mojang = installMojangJava(app, ctx, task, component, major);
  if (mojang) return mojang;
  // A cancelled task ends with the cancellation, not with a second download that cannot start.
  if (auto err = ctx.err()) return *err;
  // The Mojang failure is logged and kept for the final message, which lists both sources' errors.
  logf("mojang java {}: {}", component, mojang.error().text());
  say(task, fmt::format("Скачиваю Java {} от Eclipse Temurin", major));
  auto temurin = installTemurin(app, ctx, task, major);
  if (temurin) return temurin;
  if (auto err = ctx.err()) return *err;
  return errorf(
      "не удалось скачать Java {}.\nMojang: {}\nEclipse Temurin: {}\nМожно установить Java {} вручную и "
      "указать путь в "
      "Настройках",
      major, mojang.error().text(), temurin.error().text(), major);
}

Result<fs::path> installMojangJava(App& app, const Context& ctx, Task* task, const std::string& component,
                                   int major) {
  auto list = fetchRuntimeList(app, ctx);
  if (!list) return list.error();

  const Json* platform = jfind(*list, mojangPlatformKey());
  std::string chosen = component;
  // The platform section is chosen by mojangPlatformKey, and the requested component's first entry
  // is used.
  const Json* entry = platform ? firstEntry(jfind(*platform, component)) : nullptr;
  if (!entry && platform && platform->is_object()) {
    // This system may carry the same Java under another component name.
    std::string prefix = std::to_string(major);
    for (const auto& [name, entries] : platform->items()) {
      const Json* first = firstEntry(&entries);
      if (first && jstring(first, "version", "name").starts_with(prefix)) {
        entry = first;
        chosen = name;
        break;
      }
    }
  }
  if (!entry)
    return errorf("Java {} ({}) недоступна для этой системы — укажите путь к Java в настройках", major,
                  component);
  // The folder is named after the component actually chosen.
  auto home = joinSegment(runtimeDir(app), chosen);
  if (!home) return home.error();

  auto manifest = doJSON(ctx, "GET", jstring(entry, "manifest", "url"), std::nullopt, {});
  if (!manifest) return manifest.error();
  std::vector<DL> jobs;
  std::vector<fs::path> executables;
  if (const Json* files = jfind(*manifest, "files"); files && files->is_object()) {
    for (const auto& [rel, file] : files->items()) {
      // Manifest paths that safeJoin rejects are skipped, not written.
      auto dest = safeJoin(*home, rel);
      if (!dest) continue;
      std::string type;
      jget(file, "type", type);
      if (type == "directory") {
        std::error_code ignored;  // a folder that cannot be made fails its files' downloads
        // Folders are made before any download.
        fs::create_directories(*dest, ignored);
        continue;
      }
      const Json* downloads = jfind(file, "downloads");
      const Json* raw = downloads ? jfind(*downloads, "raw") : nullptr;
      // Only "file" entries with a raw download become jobs; any other type is skipped.
      if (type != "file" || !raw) continue;
      DL job;
      jget(*raw, "url", job.URL);
      jget(*raw, "sha1", job.SHA1);
      jget(*raw, "size", job.Size);
      job.Path = pathToUtf8(*dest);
      jobs.push_back(std::move(job));
      bool executable = false;
      if (jget(file, "executable", executable) && executable) executables.push_back(*dest);
    }
  }
  // A failed download fails the install, and no marker is written.
  if (auto st = downloadAll(ctx, task, fmt::format("Java {}", major), jobs, true); !st) return st.error();
#ifndef _WIN32
  for (const fs::path& exe : executables) {
    std::error_code ec;
    // add keeps the existing mode bits and only sets the execute bits on files the manifest flags.
    fs::permissions(exe, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    if (ec) return fsError("chmod", exe, ec);
  }
#endif
  // The executable is checked before the marker, so a manifest without one never counts as
  // installed.
  if (!tavro::exists(javaBin(*home, true))) return Error("Java скачалась, но исполняемый файл не найден");
  if (auto st = writeMarker(*home, jstring(entry, "version", "name")); !st) return st.error();
  return *home;
}

Result<fs::path> installTemurin(App& app, const Context& ctx, Task* task, int major) {
  std::optional<Error> last;
  // Candidates are tried in order, each under its own temurin-<n> lock, and the first success
  // returns.
  for (int n : temurinCandidates(major)) {
    // Callers wanting other runtimes may fall back to the same Temurin release.
    std::string name = fmt::format("temurin-{}", n);
    auto held = javaModule(app).runtimes.acquire(ctx, name);
    if (!held) return held.error();
    // Checked again under the lock in case another caller installed this release meanwhile.
    if (fs::path home = runtimeDir(app) / name; installed(home)) return home;
    // The smaller jre image is tried before the jdk for each candidate.
    for (const char* image : {"jre", "jdk"}) {
      if (auto err = ctx.err()) return *err;
      auto home = temurinAttempt(app, ctx, task, n, image);
      if (home) return home;
      last = home.error();
    }
  }
  // The loop always runs at least once, so last holds a real error unless every attempt was cut
  // short.
  return last.value_or(Error("нет сборки для этой системы"));
}

Result<fs::path> unpackJava(App& app, const fs::path& archive, int major) {
  // A random name keeps concurrent unpacks apart. The scratch folder is removed on every outcome,
  // including what is left after the home is moved out.
  fs::path work = runtimeDir(app) / ("unpack-" + randID(3));
  std::error_code ec;
  fs::create_directories(work, ec);
  if (ec) return fsError("mkdir", work, ec);
  RemoveOnExit removeWork(work);
  if (auto st = extractArchive(archive, work); !st) return wrap(st.error(), "не удалось распаковать Java");

  auto home = findJavaHome(work);
  if (!home) return Error("в архиве нет java");
  // An existing install of this major is replaced.
  fs::path target = runtimeDir(app) / fmt::format("temurin-{}", major);
  fs::remove_all(target, ec);
  fs::rename(*home, target, ec);
  if (ec) return fsError("rename", target, ec);
  // The marker goes in after the rename, so the folder counts as installed only once it is
  // complete.
  if (auto st = writeMarker(target, "temurin"); !st) return st.error();
  return target;
}

}  // namespace tavro
