/*
 * Turns a version's library list into concrete files for this machine. Each library that passes
 * the OS rules gives at most one classpath artifact and at most one native archive. Each entry
 * gets an absolute path under the libraries folder, plus a URL, hash and size. Paths come from the
 * version file's download entries when present, otherwise from the Maven coordinate through
 * mavenPath. URLs without a download entry are built from the library's repository base through
 * repoURL. One set of libKey strings, shared across the whole pass, keeps the first entry per key;
 * extractNatives later wipes one folder and unpacks the native entries into it.
 */
#include "game/libraries.h"

#include <algorithm>
#include <unordered_set>

#include "util/file_io.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/zip.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Empty parts are kept because the loop also runs at i == size to close the last part: "a::b"
// gives three parts, and "" gives one empty part.
std::vector<std::string_view> splitColons(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ':') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Without '@', find returns npos and substr keeps the whole coordinate.
std::string_view beforeAt(std::string_view coordinate) { return coordinate.substr(0, coordinate.find('@')); }

// Only the first occurrence is replaced; an empty `from` is skipped because it would match at
// position 0.
void replaceFirst(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  if (auto at = s.find(from); at != std::string::npos) s.replace(at, from.size(), to);
}

std::string withSlash(std::string s) {
  if (!s.ends_with('/')) s += '/';
  return s;
}

// Sets the absolute path of `rel` under the libraries folder; a path from the version file
// that would leave the folder is refused.
bool placeUnder(ResolvedLib& lib, const fs::path& librariesDir, const std::string& rel) {
  // When safeJoin refuses, lib.Path stays unset and the caller drops the entry.
  auto p = safeJoin(librariesDir, rel);
  if (!p) return false;
  lib.Path = std::move(*p);
  return true;
}

}  // namespace

std::string mavenPath(std::string_view coordinate) {
  std::string_view ext = "jar";
  // The text after '@' replaces the default "jar", and the rest is parsed without it: "g:a:1@zip"
  // is split as "g:a:1".
  if (auto at = coordinate.find('@'); at != std::string_view::npos) {
    ext = coordinate.substr(at + 1);
    coordinate = coordinate.substr(0, at);
  }
  auto parts = splitColons(coordinate);
  // With fewer than three parts there is no group:artifact:version, so colons simply become
  // slashes: "x:y" gives "x/y.jar".
  if (parts.size() < 3) {
    std::string p(coordinate);
    std::replace(p.begin(), p.end(), ':', '/');
    return p + "." + std::string(ext);
  }
  std::string group(parts[0]);
  std::replace(group.begin(), group.end(), '.', '/');
  std::string_view artifact = parts[1], version = parts[2];
  std::string p = fmt::format("{}/{}/{}/{}-{}", group, artifact, version, artifact, version);
  // An empty classifier, as in "a:b:1:", adds nothing and gives the same path as "a:b:1".
  if (parts.size() > 3 && !parts[3].empty()) p += fmt::format("-{}", parts[3]);
  return p + "." + std::string(ext);
}

std::string libKey(std::string_view coordinate) {
  std::string_view name = beforeAt(coordinate);
  auto parts = splitColons(name);
  // A classified key keeps the classifier but drops the version: "a:b:1.0:natives" gives
  // "a:b:natives". Two versions of one classified artifact therefore share a key.
  if (parts.size() > 3) return fmt::format("{}:{}:{}", parts[0], parts[1], parts[3]);
  // A name without a colon is its own key.
  if (parts.size() < 2) return std::string(name);
  return fmt::format("{}:{}", parts[0], parts[1]);
}

std::string repoURL(std::string_view base, const Endpoints& endpoints) {
  std::string url(trim(base));
  if (url.empty()) return withSlash(endpoints.mojangLibraries);
  replaceFirst(url, "http://", "https://");
  // The legacy address is compared in the form the line above gives it.
  std::string legacy = endpoints.forgeMavenLegacy;
  replaceFirst(legacy, "http://", "https://");
  replaceFirst(url, legacy, endpoints.forgeMaven);
  return withSlash(std::move(url));
}

std::vector<ResolvedLib> resolveLibraries(const VersionJSON& version, const fs::path& librariesDir,
                                          const Endpoints& endpoints, const OsFacts& os) {
  // Rules are checked with every feature off.
  const Features noFeatures;
  // Only "x86" gives "32"; every other architecture, arm64 included, puts "64" in place of
  // ${arch}.
  const std::string bits = os.arch == "x86" ? "32" : "64";
  std::unordered_set<std::string> seen;
  std::vector<ResolvedLib> out;
  out.reserve(version.libraries.size());
  for (const Library& lib : version.libraries) {
    if (!rulesAllow(lib.rules, noFeatures, os)) continue;
    const std::string key = libKey(lib.name);
    ResolvedLib main;
    main.Name = lib.name;
    main.Optional = lib.clientreq == false;
    bool addMain = false;
    if (lib.downloads) {
      // With a downloads object, the main file comes only from its artifact, so a downloads object
      // holding only classifiers yields no classpath entry. The key is claimed before placing, so
      // a refused path still blocks later libraries with that key.
      if (lib.downloads->artifact && seen.insert(key).second) {
        const Artifact& a = *lib.downloads->artifact;
        // An artifact with an empty path falls back to the coordinate's Maven path.
        addMain = placeUnder(main, librariesDir, a.path.empty() ? mavenPath(lib.name) : a.path);
        main.URL = a.url;
        main.SHA1 = a.sha1;
        main.Size = a.size;
      }
    } else if (!lib.natives && seen.insert(key).second) {
      std::string rel = mavenPath(lib.name);
      addMain = placeUnder(main, librariesDir, rel);
      main.URL = repoURL(lib.url, endpoints) + rel;
      main.SHA1 = lib.sha1;
      main.Size = lib.size;
    }
    // URL, SHA1 and Size were filled even when placement failed; the entry is kept only when
    // placed.
    if (addMain) out.push_back(std::move(main));

    if (!lib.natives) continue;
    auto entry = lib.natives->find(os.name);
    if (entry == lib.natives->end()) continue;
    // Example: "natives-windows-${arch}" becomes "natives-windows-64" on x86_64.
    std::string classifier = replaceAll(entry->second, "${arch}", bits);
    // The native key is the library key plus the classifier, so "org.x:y:natives-linux" stays
    // separate from the main key "org.x:y".
    if (!seen.insert(key + ":" + classifier).second) continue;
    ResolvedLib native;
    native.Name = lib.name;
    native.Native = true;
    if (lib.extract) native.Exclude = lib.extract->exclude;
    const Artifact* download = nullptr;
    if (lib.downloads)
      if (auto c = lib.downloads->classifiers.find(classifier); c != lib.downloads->classifiers.end())
        download = &c->second;
    // Without a matching classifier download, the classifier is appended to the coordinate:
    // "a:b:1" with "natives-osx" gives "a/b/1/b-1-natives-osx.jar".
    std::string rel = download && !download->path.empty() ? download->path : mavenPath(lib.name + ":" + classifier);
    // A refused path skips this native, but its key stays claimed.
    if (!placeUnder(native, librariesDir, rel)) continue;
    if (download) {
      native.URL = download->url;
      native.SHA1 = download->sha1;
      native.Size = download->size;
    } else {
      // SHA1 and Size stay empty and zero here.
      native.URL = repoURL(lib.url, endpoints) + rel;
    }
    out.push_back(std::move(native));
  }
  return out;
}

Status extractNatives(const std::vector<ResolvedLib>& natives, const fs::path& folder) {
  std::error_code ec;
  // Removal errors are dropped because create_directories overwrites ec, so only a failure to
  // recreate the folder stops extraction.
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  if (ec) return fsError("mkdir", folder, ec);
  for (const ResolvedLib& lib : natives) {
    auto zip = ZipReader::open(lib.Path);
    // The first archive that cannot be opened aborts, leaving whatever was already unpacked in the
    // folder.
    if (!zip) return wrap(zip.error(), "natives " + pathToUtf8(lib.Path.filename()));
    const auto& names = zip->names();
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      // Directory entries, which end in '/', and anything under META-INF/ are skipped.
      if (name.ends_with('/') || name.starts_with("META-INF/")) continue;
      bool excluded = false;
      // A name is excluded when it starts with any listed prefix; an empty prefix excludes every
      // name.
      for (const auto& prefix : lib.Exclude) excluded = excluded || name.starts_with(prefix);
      if (excluded) continue;
      auto dest = safeJoin(folder, name);
      // Names that safeJoin refuses are skipped silently instead of failing.
      if (!dest) continue;
      // The first failed write stops extraction of this and all later archives.
      if (auto st = extractZipFile(*zip, i, *dest); !st) return st;
    }
  }
  return {};
}

}  // namespace tavro
