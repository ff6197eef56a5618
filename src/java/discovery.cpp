/*
 * Finds the Java installations on the computer and picks one for a wanted major version.
 * javaSearchRoots lists candidate homes from JAVA_HOME, vendor folders, the official launcher's
 * runtime folders and PATH. scan normalises each home, drops homes whose resolved executable was
 * already seen, and probes the rest for a version through the release file or a run of java
 * -version. findInstalledJavas keeps the newest-first result in the App's JavaScanCache for ten
 * minutes; chooseJava and pickSystemJava choose from it by the acceptable rules. javaBin maps a
 * home or an executable to the program to start, under Windows or POSIX rules chosen by JavaOs.
 */
#include "java/discovery.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <set>

#include "app/app.h"
#include "core/clock.h"
#include "core/json_fields.h"
#include "java/module.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/versions.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A cached scan younger than kScanReuse is returned as is. kProbeLimit bounds each -version run.
constexpr clock::Duration kScanReuse = 10min;
constexpr clock::Duration kProbeLimit = 6s;

// toJson writes through this table, and home goes through pathToUtf8 so the JSON holds UTF-8 text.
constexpr auto kFoundJavaFields = fieldTable(
    field("home", &FoundJava::home).writeWith(pathToUtf8),
    field("major", &FoundJava::major),
    field("version", &FoundJava::version));

// Folders that vendors' installers create under Program Files (and the per-user Programs).
constexpr const char* kVendorFolders[] = {"Java",         "Eclipse Adoptium", "Eclipse Foundation",
                                          "AdoptOpenJDK", "Microsoft",        "Zulu",
                                          "BellSoft",     "Amazon Corretto",  "Semeru",
                                          "OpenJDK",      "Liberica",         "GraalVM"};

// Callers treat an empty result as the variable being absent.
fs::path envPath(const char* name) { return pathFromUtf8(platform::getEnv(name)); }

// Sub-folders (links to folders included) in name order.
void appendSubfolders(const fs::path& folder, std::vector<fs::path>& out) {
  for (const auto& e : dirEntriesSorted(folder)) {
    std::error_code ec;
    // An entry whose type cannot be read counts as not a folder.
    if (e.is_directory(ec)) out.push_back(e.path());
  }
}

// The official launcher keeps each runtime as runtime/C/<platform>/C.
void appendLauncherRuntimes(const fs::path& runtime, JavaOs os, std::vector<fs::path>& out) {
  // Each folder C under runtime yields runtime/C/<platform key>/C, e.g.
  // runtime/java-runtime-gamma/linux/java-runtime-gamma. Existence isn't checked here; scan's
  // probe drops those without Java.
  for (const auto& e : dirEntriesSorted(runtime)) {
    std::error_code ec;
    if (!e.is_directory(ec)) continue;
    fs::path component = e.path().filename();
    out.push_back(runtime / component / pathFromUtf8(mojangPlatformKey(os)) / component);
  }
}

// PATH entries are taken to be bin folders: their parent is the home. The system's own
// launcher stubs (javapath, Oracle's common files) are no homes.
void appendPathParents(JavaOs os, std::vector<fs::path>& out) {
  char separator = os == JavaOs::windows ? ';' : ':';
  std::string path = platform::getEnv("PATH");
  std::string_view rest = path;
  while (!rest.empty()) {
    size_t cut = rest.find(separator);
    std::string_view entry = rest.substr(0, cut);
    // The last entry has no separator: cut is npos, so entry takes the whole rest and rest becomes
    // empty, ending the loop. Empty entries such as the middle of "a;;b" are skipped.
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (entry.empty()) continue;
    // The test is case-insensitive, so "...\Common Files\Oracle\Java\javapath" matches. Only the
    // backslash form of the Oracle folder is recognised.
    std::string lower = lowerUtf8(entry);
    if (lower.find("javapath") != std::string::npos || lower.find("oracle\\java") != std::string::npos)
      continue;
    fs::path bin = pathFromUtf8(entry).lexically_normal();
    // A trailing separator, as in "C:\jdk\bin\", leaves an empty filename after normalising.
    // Dropping it makes parent_path below reach the home instead of bin itself; a root such as "/"
    // has no relative path and is left alone.
    if (bin.has_relative_path() && bin.filename().empty()) bin = bin.parent_path();
    std::error_code ec;
    // Only entries that hold the java executable are taken.
    if (fs::is_regular_file(bin / pathFromUtf8(javaExeName(os)), ec)) out.push_back(bin.parent_path());
  }
}

// The executable's resolved path ignoring letter case: one installation reached through
// JAVA_HOME, a vendor folder and PATH is listed once.
std::string installationIdentity(const fs::path& home) {
  std::error_code ec;
  // On failure, for example with no executable, the home's own text is used, so distinct empty
  // homes still get distinct identities.
  fs::path resolved = fs::canonical(javaBin(home, true), ec);
  return lowerUtf8(pathToUtf8(ec ? home : resolved));
}

std::vector<FoundJava> scan() {
  std::vector<FoundJava> found;
  std::set<std::string> seen;
  for (const fs::path& root : javaSearchRoots()) {
    // The same trailing-separator trim as for PATH entries, so "jdk/" and "jdk" give one home.
    fs::path home = root.lexically_normal();
    if (home.has_relative_path() && home.filename().empty()) home = home.parent_path();
    if (tavro::exists(home / "Contents" / "Home")) home = home / "Contents" / "Home";  // macOS bundles
    // Duplicates are dropped before probing, so -version runs at most once per installation, and
    // the earliest root in search order wins.
    if (!seen.insert(installationIdentity(home)).second) continue;
    // Failed probes and versions whose major reads as 0 are left out.
    if (auto java = probeJava(home); java && java->major > 0) found.push_back(std::move(*java));
  }
  // Newest version first. The stable sort keeps search order among equal versions, so e.g. a
  // JAVA_HOME copy stays ahead of an equal vendor copy.
  std::stable_sort(found.begin(), found.end(), [](const FoundJava& a, const FoundJava& b) {
    return compareVersions(a.version, b.version) > 0;
  });
  return found;
}

// For example, wanted 8 takes only 8; 16 takes 16 or 17–20; 19 takes 21–24; 25 takes 25 or newer.
bool acceptable(int wanted, int major) {
  if (wanted <= 8) return major == 8;
  if (wanted <= 17) return (major >= 17 && major <= 20) || major == wanted;
  if (wanted <= 21) return major >= 21 && major <= 24;
  return major >= wanted;
}

}  // namespace

Json toJson(const FoundJava& java) { return kFoundJavaFields.write(java); }

std::string_view javaExeName(JavaOs os) { return os == JavaOs::windows ? "java.exe" : "java"; }

std::string_view mojangPlatformKey(JavaOs os) { return os == JavaOs::windows ? "windows-x64" : "linux"; }

fs::path javaBin(const fs::path& path, bool console, JavaOs os) {
  std::string text = pathToUtf8(path);
  // On POSIX a path ending in /java is taken as the executable, and anything else as a home.
  if (os == JavaOs::posix) return text.ends_with("/java") ? path : path / "bin" / "java";

  std::string lower = lowerUtf8(text);
  // On Windows a path ending in .exe or /java is an executable. Non-console swaps to javaw.exe
  // beside it when that exists, console swaps javaw.exe back to java.exe when that exists, and
  // otherwise the path is kept.
  if (lower.ends_with(".exe") || text.ends_with("/java")) {
    fs::path folder = path.parent_path();
    if (!console && tavro::exists(folder / "javaw.exe")) return folder / "javaw.exe";
    if (console && lower.ends_with("javaw.exe") && tavro::exists(folder / "java.exe"))
      return folder / "java.exe";
    return path;
  }
  // A home gets bin\java.exe or bin\javaw.exe without any existence check.
  return path / "bin" / (console ? "java.exe" : "javaw.exe");
}

int javaMajor(std::string_view version) {
  if (version.starts_with("1.")) version.remove_prefix(2);
  // Trace: "1.8.0_402" loses "1." to "8.0_402", then is cut at "." to "8", giving 8. "17.0.12"
  // gives "17", and "25-ea" gives "25".
  version = version.substr(0, version.find_first_of(".+-_"));
  int major = 0;
  const char* end = version.data() + version.size();
  auto [stop, ec] = std::from_chars(version.data(), end, major);
  // Empty or non-numeric text such as "abc" gives 0, which callers read as unknown.
  if (version.empty() || ec != std::errc() || stop != end) return 0;
  return major;
}

std::optional<FoundJava> probeJava(const fs::path& home) {
  fs::path exe = javaBin(home, true);
  std::error_code ec;
  // A folder that only bears the executable's name counts as no executable.
  if (!fs::exists(exe, ec) || fs::is_directory(exe, ec)) return std::nullopt;

  // The release file is read first because it costs no process start. For example, the line
  // JAVA_VERSION="17.0.12" gives 17.0.12; the quotes are optional.
  static const RE2 releaseVersion(R"re((?m)^JAVA_VERSION="?([^"\s]+)"?)re");
  std::string version;
  if (auto release = readFile(home / "release");
      release && RE2::PartialMatch(*release, releaseVersion, &version))
    return FoundJava{home, javaMajor(version), version};

  static const RE2 bannerVersion(R"re(version "([^"]+)")re");
  // The run uses the background context, so a caller's cancellation doesn't stop it; only
  // kProbeLimit bounds it. For example, a banner holding `version "21.0.2"` gives 21.0.2.
  auto run = platform::runCapture(Context::background(), {pathToUtf8(exe), "-version"}, kProbeLimit);
  if (!run || run->exitCode != 0 || !RE2::PartialMatch(run->output, bannerVersion, &version))
    return std::nullopt;
  // major can be 0 here; scan filters such results.
  return FoundJava{home, javaMajor(version), version};
}

std::vector<fs::path> javaSearchRoots(JavaOs os) {
  std::vector<fs::path> roots;
  // The order of the roots sets which of several paths to one installation scan keeps: JAVA_HOME,
  // then vendor or system folders, then launcher runtimes, then PATH parents.
  if (fs::path javaHome = envPath("JAVA_HOME"); !javaHome.empty()) roots.push_back(javaHome);

  std::vector<fs::path> launcherRuntimes;
  if (os == JavaOs::windows) {
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "LOCALAPPDATA"}) {
      fs::path base = envPath(var);
      if (base.empty()) continue;
      // The per-user vendor folders sit under LOCALAPPDATA's Programs subfolder, not at its top.
      if (std::string_view(var) == "LOCALAPPDATA") base /= "Programs";
      for (const char* vendor : kVendorFolders) appendSubfolders(base / vendor, roots);
    }
    if (fs::path appData = envPath("APPDATA"); !appData.empty())
      launcherRuntimes.push_back(appData / ".minecraft" / "runtime");
    // The Store edition keeps its runtimes in its package's local cache rather than under
    // .minecraft.
    if (fs::path local = envPath("LOCALAPPDATA"); !local.empty())  // the Microsoft Store edition
      launcherRuntimes.push_back(local / "Packages" / "Microsoft.4297127D64EC6_8wekyb3d8bbwe" / "LocalCache" /
                                 "Local" / "runtime");
  } else {
    fs::path home = platform::homeDir();
    appendSubfolders("/usr/lib/jvm", roots);
    appendSubfolders("/opt/java", roots);
    if (!home.empty()) {
      appendSubfolders(home / ".jdks", roots);
      launcherRuntimes.push_back(home / ".minecraft" / "runtime");
    }
  }
  for (const fs::path& runtime : launcherRuntimes) appendLauncherRuntimes(runtime, os, roots);
  appendPathParents(os, roots);
  return roots;
}

std::vector<FoundJava> findInstalledJavas(App& app, bool refresh) {
  JavaScanCache& cache = javaModule(app).scans;
  // The lock covers the whole scan, so a caller arriving during a scan waits and then, unless
  // refreshing, gets that scan's list.
  std::lock_guard lk(cache.mu);
  // refresh forces a new scan even when the cached one is fresh. Each return is a copy of the
  // cached list.
  if (!refresh && cache.valid && clock::now() - cache.madeAt < kScanReuse) return cache.list;
  cache.list = scan();
  cache.madeAt = clock::now();
  cache.valid = true;
  return cache.list;
}

fs::path chooseJava(const std::vector<FoundJava>& found, int wanted) {
  const FoundJava* best = nullptr;
  int bestScore = 0;
  for (const FoundJava& java : found) {
    if (!acceptable(wanted, java.major)) continue;
    // An exact match, or 17 when 16 is wanted, scores 2, and any other acceptable major scores 1.
    // The strict comparison keeps the first of equal score, which is the newest since found is
    // sorted. Example: found [24, 21, 17] with wanted 19 picks 24; with wanted 17 it picks 17.
    int score = java.major == wanted || (wanted == 16 && java.major == 17) ? 2 : 1;
    if (score > bestScore) {
      best = &java;
      bestScore = score;
    }
  }
  return best ? best->home : fs::path();
}

fs::path pickSystemJava(App& app, int wanted) {
  // With the setting on, no scan runs at all.
  if (getSettings(app).noSystemJava) return {};
  return chooseJava(findInstalledJavas(app, false), wanted);
}

}  // namespace tavro
