#include "modfix/crash.h"

#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>

#include "app/app.h"
#include "core/json_fields.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "game/game_manager.h"
#include "game/module.h"
#include "modfix/fixer.h"
#include "modfix/mod_jar.h"
#include "tasks/log_buffer.h"
#include "util/files.h"
#include "util/text.h"
#include "util/versions.h"

namespace tavro {

namespace fs = std::filesystem;

namespace {

constexpr auto kSuspectFields = fieldTable(
    field("id", &CrashSuspect::id),
    field("title", &CrashSuspect::title),
    field("file", &CrashSuspect::file).omitEmpty(),
    field("reason", &CrashSuspect::reason),
    field("action", &CrashSuspect::action));

const std::string kWrongGame = "мод для другой версии Minecraft";
const std::string kRequired = "его требует другой мод";

// The installed mods by file name and by every id they answer to.
struct ModIndex {
  std::map<std::string, const ModInfo*, std::less<>> byFile;
  std::map<std::string, const ModInfo*, std::less<>> byId;
};

ModIndex indexMods(const std::vector<ModInfo>& mods) {
  ModIndex idx;
  for (const auto& m : mods) {
    idx.byFile.emplace(m.file, &m);
    for (const auto& id : m.ids()) {
      auto [at, fresh] = idx.byId.emplace(id, &m);
      // Two files of one mod: the loader keeps the newer, so the older is the one to take
      // out, whichever of them comes first by name.
      if (!fresh && m.id == id && at->second->id == id && compareVersions(m.version, at->second->version) < 0)
        at->second = &m;
    }
  }
  return idx;
}

// The suggestions of one analysis, keyed so that the first rule to name a file or an id
// decides its reason.
class Suspects {
 public:
  explicit Suspects(const ModIndex& idx) : idx_(idx) {}

  // An installed mod named by one of its ids.
  void installed(std::string_view rawId, const std::string& reason) {
    const std::string id(trim(rawId));
    if (ignored(id)) return;
    auto m = idx_.byId.find(id);
    if (m != idx_.byId.end()) add("d:" + m->second->file, {id, m->second->title(), m->second->file, reason, "disable"});
  }

  // An installed mod named by its file.
  void installedFile(std::string_view file, const std::string& reason) {
    auto m = idx_.byFile.find(file);
    if (m != idx_.byFile.end())
      add("d:" + m->second->file, {m->second->id, m->second->title(), m->second->file, reason, "disable"});
  }

  // A mod that is needed; suggested only when nothing installed answers to the id.
  void missing(std::string_view rawId, const std::string& reason) {
    const std::string id(trim(rawId));
    if (ignored(id) || idx_.byId.count(id)) return;
    add("i:" + id, {id, id, "", reason, "install"});
  }

  std::vector<CrashSuspect> sorted() && {
    std::stable_sort(list_.begin(), list_.end(), [](const CrashSuspect& a, const CrashSuspect& b) {
      if (a.action != b.action) return a.action == "install";
      return a.title < b.title;
    });
    return std::move(list_);
  }

 private:
  static bool ignored(const std::string& id) { return id.empty() || isPlatformId(id); }
  void add(const std::string& key, CrashSuspect s) {
    if (keys_.insert(key).second) list_.push_back(std::move(s));
  }

  const ModIndex& idx_;
  std::set<std::string> keys_;
  std::vector<CrashSuspect> list_;
};

// Calls fn(groups) for every match of `re` in `text`; groups[0] is the whole match.
template <typename Fn>
void eachMatch(std::string_view text, const RE2& re, Fn&& fn) {
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> groups(static_cast<size_t>(n));
  size_t pos = 0;
  const re2::StringPiece input(text.data(), text.size());
  while (pos <= text.size() && re.Match(input, pos, text.size(), RE2::UNANCHORED, groups.data(), n)) {
    fn(groups);
    const size_t end = static_cast<size_t>(groups[0].data() - text.data()) + groups[0].size();
    pos = end > pos ? end : pos + 1;
  }
}

std::string_view sv(const re2::StringPiece& p) { return {p.data(), p.size()}; }

// The line of `text` that holds `at`.
std::string_view lineAround(std::string_view text, const char* at) {
  size_t pos = static_cast<size_t>(at - text.data());
  size_t begin = text.rfind('\n', pos);
  begin = begin == std::string_view::npos ? 0 : begin + 1;
  size_t end = text.find('\n', pos);
  return text.substr(begin, (end == std::string_view::npos ? text.size() : end) - begin);
}

bool mentionsFailure(std::string_view line) {
  std::string lower(line);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* word : {"error", "exception", "failed", "crash"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// Every "(id)" of a "Suspected Mods:" entry: the rest of its own line, or the entries on the
// lines below it at the indentation of the first one (deeper lines hold issue-tracker
// addresses and stack frames).
void suspectedBlock(std::string_view text, const re2::StringPiece& header, Suspects& out) {
  static const RE2 kParenId(R"(\(([\w.\-]+)\))", RE2::Latin1);
  const std::string reason = "игра указала его в отчёте о вылете";
  auto ids = [&](std::string_view part) {
    eachMatch(part, kParenId, [&](const auto& g) { out.installed(sv(g[1]), reason); });
  };
  ids(sv(header));
  size_t pos = static_cast<size_t>(header.data() - text.data()) + header.size();
  size_t firstIndent = std::string_view::npos;
  while (pos < text.size() && text[pos] == '\n') {
    const size_t begin = pos + 1;
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(begin, end - begin);
    const size_t indent = line.find_first_not_of(" \t");
    if (indent == 0 || indent == std::string_view::npos) break;
    if (firstIndent == std::string_view::npos) firstIndent = indent;
    if (indent == firstIndent) ids(line);
    pos = end;
  }
}

}  // namespace

Json toJson(const CrashSuspect& s) { return kSuspectFields.write(s); }

std::vector<CrashSuspect> suspectsInText(std::string_view text, const std::vector<ModInfo>& installed) {
  // Byte by byte: a Windows console writes the game's output in its own code page, and a path
  // of a user folder in it is no valid UTF-8. Fabric names mods as 'Name' (id) or, when the
  // mod is missing, by its bare id; older loaders write "of mod …" and other version wordings
  // ("any version after 1.0", "version 2 or later").
  static const RE2 kRemove(R"((?:Remove|Replace) mod '([^']+)' \(([\w.\-]+)\))", RE2::Latin1);
  static const RE2 kIncompatible(R"(Mod '([^']+)' \(([\w.\-]+)\) [^\s]+ is incompatible with)", RE2::Latin1);
  static const RE2 kMissing(
      R"(requires [^\n]*? of (?:mod )?(?:'?[^'(\n]*?'? ?\(([\w.\-]+)\)|([\w.\-]+)), which is missing)", RE2::Latin1);
  static const RE2 kWrongMinecraft(
      R"(Mod (?:'[^'\n]*' \(([\w.\-]+)\)|([\w.\-]+))(?: [^\s]+)? requires [^\n]*? of (?:mod )?(?:'?[^'(\n]*?'? ?\(minecraft\)|minecraft), but only the wrong version is present)", RE2::Latin1);
  static const RE2 kInstallSolution(R"(Install ([\w.\-]+), (?:any version|version ))", RE2::Latin1);
  static const RE2 kForgeTable(R"(Mod ID: '([\w.\-]+)', Requested by: '([\w.\-]+)')", RE2::Latin1);
  static const RE2 kForgeList(R"(Missing mandatory dependencies: ([^\n]+))", RE2::Latin1);
  static const RE2 kForgeLegacy(R"(MissingModsException: Mod ([\w.\-]+) \([^\n]*?\) requires \[([^\n]*)\])", RE2::Latin1);
  static const RE2 kLegacyEntry(R"(([\w.\-]+)@)", RE2::Latin1);
  static const RE2 kCurrently(R"(Mod ([\w.\-]+) requires ([\w.\-]+)[^\n]*\n[ \t]*Currently, ([\w.\-]+) is (not installed)?)", RE2::Latin1);
  static const RE2 kMixin(R"(Mixin apply(?: for mod)? ([\w.\-]+) failed)", RE2::Latin1);
  static const RE2 kMixinMention(R"(\.json:[\w.$/]+ from mod ([\w.\-]+))", RE2::Latin1);
  static const RE2 kFailedToLoad(R"((?:Mod|mod) ([\w.\-]+) has failed to load correctly)", RE2::Latin1);
  static const RE2 kSuspected(R"(Suspected Mods?:([^\n]*))", RE2::Latin1);
  static const RE2 kModFile(R"(Mod [Ff]ile: (?:[^\n]*[/\\])?([^/\\\n]+\.jar))", RE2::Latin1);

  const ModIndex idx = indexMods(installed);
  Suspects out(idx);
  eachMatch(text, kRemove, [&](const auto& g) { out.installed(sv(g[2]), "загрузчик просит убрать этот мод"); });
  eachMatch(text, kIncompatible, [&](const auto& g) { out.installed(sv(g[2]), "несовместим с другим модом"); });
  eachMatch(text, kMissing, [&](const auto& g) { out.missing(sv(g[1].empty() ? g[2] : g[1]), kRequired); });
  eachMatch(text, kWrongMinecraft, [&](const auto& g) { out.installed(sv(g[1].empty() ? g[2] : g[1]), kWrongGame); });
  eachMatch(text, kInstallSolution, [&](const auto& g) { out.missing(sv(g[1]), kRequired); });
  eachMatch(text, kForgeTable, [&](const auto& g) {
    // The game itself in the table means the requesting mod is made for another version.
    if (sv(g[1]) == "minecraft")
      out.installed(sv(g[2]), kWrongGame);
    else
      out.missing(sv(g[1]), "его требует " + std::string(sv(g[2])));
  });
  eachMatch(text, kForgeList, [&](const auto& g) {
    for (std::string_view list = sv(g[1]); !list.empty();) {
      const size_t comma = list.find(',');
      out.missing(list.substr(0, comma), kRequired);
      list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
  });
  eachMatch(text, kForgeLegacy, [&](const auto& g) {
    const std::string reason = "его требует " + std::string(sv(g[1]));
    eachMatch(sv(g[2]), kLegacyEntry, [&](const auto& e) { out.missing(sv(e[1]), reason); });
  });
  eachMatch(text, kCurrently, [&](const auto& g) {
    if (sv(g[2]) != sv(g[3])) return;
    if (sv(g[2]) == "minecraft")
      out.installed(sv(g[1]), kWrongGame);
    else if (!g[4].empty())
      out.missing(sv(g[2]), "его требует " + std::string(sv(g[1])));
  });
  eachMatch(text, kMixin, [&](const auto& g) { out.installed(sv(g[1]), "мод сломался при загрузке (ошибка mixin)"); });
  eachMatch(text, kMixinMention, [&](const auto& g) {
    if (mentionsFailure(lineAround(text, g[0].data()))) out.installed(sv(g[1]), "упоминается в ошибке");
  });
  eachMatch(text, kFailedToLoad, [&](const auto& g) { out.installed(sv(g[1]), "не загрузился"); });
  eachMatch(text, kSuspected, [&](const auto& g) { suspectedBlock(text, g[1], out); });
  eachMatch(text, kModFile, [&](const auto& g) { out.installedFile(sv(g[1]), "ошибка загрузки этого файла"); });
  return std::move(out).sorted();
}

fs::path newestFile(const fs::path& folder, std::string_view suffix) {
  fs::path best;
  std::chrono::seconds bestTime{};
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code entryEc;
    if (it->is_directory(entryEc)) continue;
    const std::string name = pathToUtf8(it->path().filename());
    if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const auto when = it->last_write_time(entryEc);
    if (entryEc) continue;
    const auto secs = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch());
    if (best.empty() || secs > bestTime) {
      best = it->path();
      bestTime = secs;
    }
  }
  return best;
}

std::string tailFile(const fs::path& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return {};
  const std::streamoff start = size > static_cast<std::streamoff>(n) ? size - static_cast<std::streamoff>(n) : 0;
  in.seekg(start);
  std::string out(static_cast<size_t>(size - start), '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<size_t>(in.gcount()));
  return in.bad() ? std::string() : out;
}

std::vector<CrashSuspect> crashSuspects(App& app, const Context& ctx, const Instance& inst) {
  const fs::path gameDir = instanceGameDir(app, inst);
  std::string text;
  auto piece = [&](std::string part) {
    if (part.empty()) return;
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += part;
  };
  if (auto game = gameManager(app).Get(inst.id); game && game->log) piece(game->log->Tail(kCrashOutputLines));
  if (auto report = newestFile(gameDir / "crash-reports", ".txt"); !report.empty()) piece(tailFile(report, kCrashTailBytes));
  piece(tailFile(gameDir / "logs" / "latest.log", kCrashTailBytes));

  std::vector<ModInfo> mods;
  for (const auto& e : dirEntriesSorted(gameDir / "mods")) {
    if (ctx.done()) break;
    std::error_code ec;
    if (e.is_directory(ec)) continue;
    const std::string name = pathToUtf8(e.path().filename());
    if (!name.ends_with(".jar")) continue;
    // No catalogue is asked about these files, so the digest is not taken.
    if (auto m = readModMeta(e.path())) {
      m->file = name;
      mods.push_back(std::move(*m));
    }
  }
  return suspectsInText(text, mods);
}

FixReport applyCrashFix(App& app, const Context& ctx, Task* task, const Instance& inst,
                        const std::vector<std::string>& disable, const std::vector<std::string>& install) {
  fixer fx = newFixer(app, ctx, task, inst, true);
  fx.rep.title = "Исправление вылета";
  fx.reload();
  for (const auto& file : disable) {
    auto it = std::find_if(fx.mods.begin(), fx.mods.end(), [&](const ModInfo& m) { return m.file == file; });
    if (it == fx.mods.end()) continue;
    const ModInfo mod = *it;  // disable() takes it out of the list
    fx.disable(mod, "указан в отчёте о вылете");
  }
  std::set<std::string> seen;
  for (const auto& id : install) {
    // One download per id, and none for an id that a download a moment ago already brought.
    if (!seen.insert(id).second || !fx.providers(id).empty()) continue;
    if (fx.installDep(id))
      fx.reload();
    else
      fx.problem("error", id, "не удалось скачать — найдите мод в каталоге вручную");
  }
  FixReport rep = fx.run();
  if (auto st = writeJSON(instanceDir(app, inst.id) / "fix-report.json", toJson(rep)); !st)
    logf("fix report of {} not kept: {}", inst.id, st.error().text());
  return rep;
}

}  // namespace tavro
