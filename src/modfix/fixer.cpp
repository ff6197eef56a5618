/*
 * Runs one fixer pass set over an instance's mods folder and keeps the shared state the step files
 * work on. newFixer stamps the report and run() reads the folder, then calls the six steps in
 * order until a pass changes nothing. The steps change the in-memory list through disable, drop
 * and planned entries. In an apply run reload() re-reads the folder after each changing step, with
 * a size and time cache so unchanged jars are not parsed again. findReplacements asks Modrinth by
 * SHA-1 and then CurseForge by fingerprint for newer fitting versions, and downloadVersion and
 * downloadReplacement fetch them into the folder.
 */
#include "modfix/fixer.h"

#include <fmt/core.h>

#include <algorithm>

#include "app/app.h"
#include "catalog/curseforge.h"
#include "catalog/install.h"
#include "catalog/modrinth.h"
#include "core/clock.h"
#include "core/json_impl.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "instances/content.h"
#include "modfix/cf_fingerprint.h"
#include "modfix/mod_jar.h"
#include "modfix/version_range.h"
#include "remote/json_request.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/names.h"
#include "util/text.h"

namespace tavro {

namespace fs = std::filesystem;

namespace {

// The check ignores case, so "Mod.JAR" counts, and any name shorter than four bytes is rejected.
bool endsWithJar(const std::string& name) {
  return name.size() >= 4 && lowerUtf8(name.substr(name.size() - 4)) == ".jar";
}

// The loader names Modrinth filters versions by for an instance's loader.
std::vector<std::string> mrLoaders(const std::string& loader) {
  // A quilt instance also asks for fabric builds, matching compatible(), which accepts fabric mods
  // there. Vanilla or empty sends no loader filter at all.
  if (loader == "quilt") return {"quilt", "fabric"};
  if (loader.empty() || loader == "vanilla") return {};
  return {loader};
}

}  // namespace

// The match is exact and case-sensitive against a fixed set, so "Forge" is not treated as a
// platform id.
bool isPlatformId(const std::string& id) {
  static const std::set<std::string> kPlatform = {"minecraft", "java", "fabricloader", "fabric-loader",
                                                  "quilt_loader", "forge", "neoforge", "fml",
                                                  "javafml", "lowcodefml", "mcp", "mixinextras"};
  return kPlatform.count(id) > 0;
}

// The mods folder is always gameDir/"mods". The report title is left empty here for each caller to
// set.
fixer newFixer(App& app, const Context& ctx, Task* task, const Instance& inst, bool apply) {
  fs::path gameDir = instanceGameDir(app, inst);
  fixer fx{app, ctx, task, inst, gameDir, gameDir / "mods", apply};
  fx.rep.instanceId = inst.id;
  fx.rep.instance = inst.name;
  fx.rep.applied = apply;
  fx.rep.created = clock::unixNow();
  return fx;
}

// A null task makes every progress message silent, which is how the request-time dry run works.
void fixer::msg(const std::string& text) const {
  if (t) t->Msg(text);
}

// In a dry run act("disabled", "X", "дубликат") stores the detail "будет: дубликат". "planned"
// entries are already worded as plans, so they are not prefixed.
void fixer::act(const std::string& kind, const std::string& mod, const std::string& detail) {
  rep.actions.push_back({kind, mod, !apply && kind != "planned" ? "будет: " + detail : detail});
}

// Duplicates are judged by mod and detail only, so a repeat with another severity keeps the first
// one's severity.
void fixer::problem(const std::string& severity, const std::string& mod, const std::string& detail) {
  for (const auto& p : rep.problems)
    if (p.mod == mod && p.detail == detail) return;
  rep.problems.push_back({severity, mod, detail});
}

// Removes only the first matching entry, by file name, or by id for a planned entry.
void fixer::drop(const ModInfo& mod) {
  auto it = std::find_if(mods.begin(), mods.end(), [&](const ModInfo& m) { return sameEntry(m, mod); });
  if (it != mods.end()) mods.erase(it);
}

bool fixer::inList(const ModInfo& mod) const {
  return std::any_of(mods.begin(), mods.end(), [&](const ModInfo& m) { return sameEntry(m, mod); });
}

// A mod answers to `id` through its own id or through any id in its provides list.
std::vector<ModInfo> fixer::providers(const std::string& id) const {
  std::vector<ModInfo> out;
  for (const auto& m : mods) {
    if (m.id == id || std::find(m.provides.begin(), m.provides.end(), id) != m.provides.end()) out.push_back(m);
  }
  return out;
}

// With mcVersion "1.20.1", "1.20.1-47.2.0" gives "47.2.0" and "0.15.7" is returned unchanged. An
// empty mcVersion skips the strip, which would otherwise cut a leading "-".
std::string fixer::loaderVersion() const {
  const std::string prefix = inst.mcVersion + "-";
  if (!inst.mcVersion.empty() && inst.loaderVersion.starts_with(prefix))
    return inst.loaderVersion.substr(prefix.size());
  return inst.loaderVersion;
}

// Entries come in sorted order, so the list order, and with it tie-breaks such as
// providers().front(), is stable between reloads. Directories, non-jar files and files disabled in
// this run are skipped.
void fixer::reload() {
  std::vector<ModInfo> next;
  for (const auto& e : dirEntriesSorted(modsDir)) {
    std::error_code ec;
    if (e.is_directory(ec)) continue;
    const std::string name = pathToUtf8(e.path().filename());
    if (!endsWithJar(name) || gone.count("file:" + name)) continue;
    // A jar is read again only when its size or time changed since the last reading.
    const uintmax_t size = e.file_size(ec);
    const auto mtime = e.last_write_time(ec);
    auto cached = jarCache.find(name);
    // The cache key is the file name, so a file replaced under the same name is read again only
    // when its size or write time differs.
    if (cached == jarCache.end() || cached->second.size != size || cached->second.mtime != mtime) {
      // The digest is taken only where a catalogue is asked about the file (findReplacements).
      auto read = readModMeta(e.path());
      // A jar whose metadata cannot be read leaves the list silently. No step sees it and no
      // problem is reported for it.
      if (!read) continue;
      cached = jarCache.insert_or_assign(name, CachedMod{size, mtime, std::move(*read)}).first;
    }
    ModInfo m = cached->second.mod;
    m.file = name;
    // Priority defaults to 0 and origin to "" for files the caller did not describe, such as files
    // downloaded during the run.
    auto p = prio.find(name);
    m.priority = p == prio.end() ? 0 : p->second;
    auto o = origin.find(name);
    m.origin = o == origin.end() ? "" : o->second;
    next.push_back(std::move(m));
  }
  // Planned downloads exist only in memory, so they are carried over from the old list and
  // appended after the files.
  for (auto& m : mods)
    if (m.file.empty()) next.push_back(std::move(m));
  mods = std::move(next);
}

// A vanilla instance returns before reading the folder, so its report has only the warning and
// mods stays 0.
FixReport fixer::run() {
  if (inst.loader == "vanilla") {
    problem("warning", "", "В ванильной сборке нет модов — проверять нечего");
    return rep;
  }
  msg("Читаю моды");
  reload();
  bool (fixer::*const steps[])() = {&fixer::stepCompat,       &fixer::stepDuplicates, &fixer::stepAlternatives,
                                    &fixer::stepBreaks,       &fixer::stepDeps,       &fixer::stepLoader};
  for (int pass = 0; pass < 20; ++pass) {
    // Cancellation is checked only between passes, so a pass already started runs all six steps.
    if (ctx.done()) break;
    bool changed = false;
    for (auto step : steps) {
      if (!(this->*step)()) continue;
      changed = true;
      // Only an apply run re-reads the folder. A dry run changes the list alone, for example
      // dropping unfit mods without marking them gone, and a reload would bring them back.
      if (apply) reload();
    }
    if (!changed) break;
  }
  // Planned entries have no file and are not counted, so a dry run reports the mods left after its
  // planned disables, not counting planned downloads.
  rep.mods = std::count_if(mods.begin(), mods.end(), [](const ModInfo& m) { return !m.file.empty(); });
  return rep;
}

// The entry leaves the list even when it has no file. A planned download is then only forgotten,
// with no action recorded.
void fixer::disable(const ModInfo& mod, const std::string& reason) {
  drop(mod);
  if (mod.file.empty()) return;
  // Marking the name gone in both modes keeps a later reload from listing the file again, even
  // though it still sits under its old name in a dry run.
  gone.insert("file:" + mod.file);
  if (apply) {
    const fs::path file = modsDir / pathFromUtf8(mod.file);
    fs::path disabled = file;
    disabled += pathFromUtf8(kDisabledSuffix);
    std::error_code ec;
    // A leftover copy with the disabled name is removed first so the rename has a free target. An
    // error from this removal is overwritten by the rename's result.
    fs::remove(disabled, ec);
    fs::rename(file, disabled, ec);
    // The report says exactly what changed: a file that stayed where it was is no disabled mod.
    if (ec) {
      problem("error", mod.title(), "не удалось выключить: " + reason + " (" + ec.message() + ")");
      return;
    }
  }
  act("disabled", mod.title(), reason);
}

// The loader test runs only when the mod declares loaders. An instance loader outside forge,
// fabric, quilt and neoforge leaves every mod fitting.
std::pair<bool, std::string> fixer::compatible(const ModInfo& mod) const {
  const std::string& l = inst.loader;
  if (!mod.loaders.empty()) {
    bool fits = true;
    if (l == "forge") {
      fits = mod.hasLoader("forge");
    } else if (l == "fabric") {
      fits = mod.hasLoader("fabric");
    } else if (l == "quilt") {
      fits = mod.hasLoader("quilt") || mod.hasLoader("fabric");
    } else if (l == "neoforge") {
      bool wantsNeo = std::any_of(mod.depends.begin(), mod.depends.end(), [](const ModDep& d) { return d.id == "neoforge"; });
      // On neoforge a forge-only mod still fits for Minecraft 1.20.1, or when it lists a neoforge
      // dependency. For example, a forge-only mod on neoforge 1.20.4 without that dependency gets
      // the reason "мод не для …".
      fits = mod.hasLoader("neoforge") || (mod.hasLoader("forge") && (inst.mcVersion == "1.20.1" || wantsNeo));
    }
    if (!fits) {
      std::string loaders;
      for (const auto& x : mod.loaders) loaders += (loaders.empty() ? "" : ", ") + x;
      return {false, "мод не для " + loaderTitle(l) + " (" + loaders + ")"};
    }
  }
  for (const auto& d : mod.depends) {
    if (d.id != "minecraft") continue;
    auto r = versionSatisfies(inst.mcVersion, d.range, d.maven);
    // Only a known, unmet minecraft range rejects the mod. A range the version code cannot judge
    // lets it through.
    if (r.known && !r.satisfied) return {false, "мод для другой версии Minecraft (" + d.range + ")"};
  }
  return {true, ""};
}

// Files with the same digest share one hash in the request and all receive the answer. The
// Modrinth answer is an object keyed by digest.
std::map<std::string, ContentVersion> fixer::findReplacements(const std::vector<ModInfo>& list) {
  std::map<std::string, ContentVersion> found;
  // Modrinth by SHA-1.
  std::map<std::string, std::vector<std::string>> byDigest;  // digest → files
  for (const auto& m : list) {
    if (m.file.empty()) continue;
    std::string digest = m.sha1;
    // If no digest can be had, the file is left out of the Modrinth request but can still be
    // matched by CurseForge.
    if (digest.empty())
      if (auto d = fileSHA1(ctx, modsDir / pathFromUtf8(m.file))) digest = *d;
    if (!digest.empty()) byDigest[digest].push_back(m.file);
  }
  if (!byDigest.empty()) {
    Json hashes = Json::array();
    for (const auto& [digest, files] : byDigest) hashes.push_back(digest);
    Json body = {{"hashes", hashes},
                 {"algorithm", "sha1"},
                 {"loaders", mrLoaders(inst.loader)},
                 {"game_versions", Json::array({inst.mcVersion})}};
    if (auto answer = postJSON(ctx, a.endpoints.modrinthApi + "/version_files/update", body, {});
        answer && answer->is_object()) {
      for (const auto& [digest, record] : answer->items()) {
        auto files = byDigest.find(digest);
        if (files == byDigest.end() || !record.is_object()) continue;
        mrVersion v;
        fromJson(record, v);
        for (const auto& f : files->second) found[f] = toContent(v);
      }
    }
  }
  // Without CurseForge headers only Modrinth results come back. Every later failure returns
  // whatever was found so far.
  if (!cfHeaders(a)) return found;

  // CurseForge by fingerprint, for the mods Modrinth does not know.
  std::map<uint32_t, std::vector<std::string>> byPrint;
  std::map<std::string, uint32_t> printOf;  // file → fingerprint
  for (const auto& m : list) {
    // Files Modrinth already answered are not fingerprinted, so Modrinth's version wins whenever
    // both know a mod.
    if (m.file.empty() || found.count(m.file)) continue;
    auto bytes = readFile(modsDir / pathFromUtf8(m.file));
    if (!bytes) continue;
    uint32_t fp = cfFingerprint(*bytes);
    byPrint[fp].push_back(m.file);
    printOf[m.file] = fp;
  }
  if (byPrint.empty()) return found;
  Json prints = Json::array();
  for (const auto& [fp, files] : byPrint) prints.push_back(fp);
  auto answer = cfPost(ctx, a, "/fingerprints/" + std::to_string(kCfMinecraftGameID), Json{{"fingerprints", prints}});
  if (!answer) return found;
  const Json* data = jfind(*answer, "data");
  const Json* matches = data ? jfind(*data, "exactMatches") : nullptr;
  if (!matches || !matches->is_array()) return found;
  for (const auto& match : *matches) {
    int64_t modId = 0;
    jget(match, "id", modId);
    const Json* file = jfind(match, "file");
    if (!file || !file->is_object()) continue;
    cfFile f;
    fromJson(*file, f);
    uint32_t fp = static_cast<uint32_t>(f.fileFingerprint);
    // A match whose file carries no fingerprint is tied back to the local fingerprint through its
    // file name. If that fails too, the match is skipped.
    if (fp == 0)
      if (auto p = printOf.find(f.fileName); p != printOf.end()) fp = p->second;
    auto files = byPrint.find(fp);
    if (files == byPrint.end()) continue;
    // Each CurseForge match costs one more version request, filtered by the instance's game
    // version and loader.
    auto versions = cfVersions(ctx, a, std::to_string(modId), "mod", inst.mcVersion, inst.loader);
    if (!versions) continue;
    const ContentVersion* best = pickBestVersion(*versions);
    if (!best) continue;
    ContentVersion v = *best;
    v.projectID = std::to_string(modId);
    v.source = "curseforge";
    for (const auto& name : files->second) found[name] = v;
  }
  return found;
}

// An empty download URL fails in both modes, so a dry run also learns that the file cannot be had.
Result<std::string> fixer::downloadVersion(const std::string& source, const std::string& projectId,
                                           const ContentVersion& v, const std::string& title, const std::string& icon) {
  if (v.fileUrl.empty()) return Error("автор запретил скачивание через лаунчеры");
  const std::string name = sanitizeName(v.fileName);
  if (apply) {
    if (auto st = downloadVersionFile(ctx, v, modsDir / pathFromUtf8(name)); !st) return st.error();
    recordContentMeta(gameDir, "mods/" + name, ContentMeta{source, projectId, v.id, title, icon});
    // The name is taken off the gone set so the next reload lists the new file, even if a file of
    // that name was disabled earlier in the run.
    gone.erase("file:" + name);
  }
  return name;
}

std::optional<std::string> fixer::downloadReplacement(const ModInfo& mod,
                                                     const std::map<std::string, ContentVersion>& found) {
  auto r = found.find(mod.file);
  // If the best version's sanitized name equals the installed file, the installed jar is already
  // that version and nothing is downloaded.
  if (r == found.end() || sanitizeName(r->second.fileName) == mod.file) return std::nullopt;
  const ContentVersion& v = r->second;
  // A found entry without a source is treated as Modrinth's. The CurseForge branch sets
  // "curseforge" explicitly.
  auto name = downloadVersion(v.source.empty() ? "modrinth" : v.source, v.projectID, v, mod.title(), "");
  if (!name) return std::nullopt;
  return *name;
}

// Only an apply run writes fix-report.json. A failed write is only logged, and the report is still
// returned.
FixReport checkInstance(App& app, const Context& ctx, Task* task, const Instance& inst, bool apply) {
  fixer fx = newFixer(app, ctx, task, inst, apply);
  fx.rep.title = "Проверка модов";
  FixReport rep = fx.run();
  if (apply)
    if (auto st = writeJSON(instanceDir(app, inst.id) / "fix-report.json", toJson(rep)); !st)
      logf("fix report of {} not kept: {}", inst.id, st.error().text());
  return rep;
}

}  // namespace tavro
