/*
 * Moves instances and accounts between this app and the official launcher's .minecraft folder. An
 * export copies the version files that the official launcher cannot fetch and the non-Mojang
 * libraries, then writes a "tavro-<id>" entry into each profile file. Each rewritten file gets a
 * backup first and is written atomically. The official accounts files are read to list signed-in
 * player profiles, and one of them can be stored as an offline account. launchViaOfficial chains
 * detection, export, bookkeeping and opening the launcher. The folder locations come from the
 * DesktopModule of the same App.
 */
#include "desktop/official.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "accounts/account.h"
#include "app/app.h"
#include "core/json_fields.h"
#include "core/utf8_path.h"
#include "desktop/bedrock_client.h"
#include "desktop/module.h"
#include "game/rules.h"
#include "game/libraries.h"
#include "game/versions.h"
#include "instances/instance.h"
#include "platform/platform.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/text.h"

namespace tavro {
namespace fs = std::filesystem;
namespace {

// The official launcher's own files are kept as it wrote them: keys sorted, as it sorts them.
using SortedJson = nlohmann::json;

// Used by toJson: the view holds uuid, name and the already masked email.
constexpr auto kOfficialProfileFields = fieldTable(
    field("uuid", &OfficialProfile::uuid),
    field("name", &OfficialProfile::name),
    field("email", &OfficialProfile::email));

// An export updates every file of this list that exists. When none exists, it creates only the
// first one.
constexpr const char* kProfileFiles[] = {"launcher_profiles.json", "launcher_profiles_microsoft_store.json"};
// The account files are read in this order. When an id appears in both, the profile from the first
// file is kept.
constexpr const char* kAccountFiles[] = {"launcher_accounts_microsoft_store.json", "launcher_accounts.json"};
constexpr const char* kStoreAppId = "shell:AppsFolder\\Microsoft.4297127D64EC6_8wekyb3d8bbwe!Minecraft";

// Requires a DesktopModule to be registered in the app.
const DesktopFacts& facts(App& app) { return app.module<desktop::DesktopModule>().facts; }

// Both the export and the removal use this key, so re-exporting replaces the same entry instead of
// adding another.
std::string profileKey(const std::string& instanceId) { return "tavro-" + instanceId; }

// UTC with milliseconds: 2024-05-01T12:30:00.250Z.
std::string isoMillis(clock::TimePoint t) {
  using namespace std::chrono;
  auto ms = floor<milliseconds>(t);
  // Flooring to days gives the midnight of that day. The remainder since midnight is split into
  // hours, minutes, seconds and milliseconds.
  auto day = floor<days>(ms);
  year_month_day ymd{day};
  hh_mm_ss hms{ms - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
}

// The file's object, or an error when it cannot be read or holds no JSON object.
Result<SortedJson> readObject(const fs::path& file) {
  auto text = readFile(file);
  if (!text) return text.error();
  // Parsing runs with exceptions off, so malformed text yields a discarded value rather than
  // throwing.
  SortedJson j = SortedJson::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Error("в файле не объект JSON");
  return j;
}

Status writeObject(const fs::path& file, const SortedJson& j) {
  // The dump is indented by 2 and keeps non-ASCII text as UTF-8 (ensure_ascii off). Invalid UTF-8
  // is replaced instead of throwing.
  return writeFileAtomic(file, j.dump(2, ' ', false, SortedJson::error_handler_t::replace));
}

SortedJson profileFor(App& app, const Instance& inst, const std::string& now) {
  // A memoryMB of 0 or below falls back to the global setting; for example, 0 with a setting of
  // 4096 gives -Xmx4096M.
  int memory = inst.memoryMB >= 1 ? inst.memoryMB : getSettings(app).memoryMB;
  std::string javaArgs = fmt::format(
      "-Xmx{}M -XX:+UnlockExperimentalVMOptions -XX:+UseG1GC -XX:G1NewSizePercent=20 -XX:G1ReservePercent=20 "
      "-XX:MaxGCPauseMillis=50 -XX:G1HeapRegionSize=32M",
      memory);
  // The instance's own JVM arguments, trimmed, are appended after the fixed defaults and are
  // skipped when blank.
  if (auto extra = trim(inst.jvmArgs); !extra.empty()) javaArgs += " " + std::string(extra);
  // created and lastUsed both start as the export time. exportToOfficial restores an existing
  // created value.
  return SortedJson{{"name", inst.name + " (Tavro)"},
                    {"type", "custom"},
                    {"created", now},
                    {"lastUsed", now},
                    {"lastVersionId", inst.versionId},
                    {"gameDir", pathToUtf8(instanceGameDir(app, inst))},
                    {"javaArgs", javaArgs},
                    {"icon", "Furnace"}};
}

// The version files of the instance's chain that the official launcher cannot fetch itself
// (everything but plain vanilla versions).
Status copyVersionFiles(App& app, const Instance& inst, const fs::path& officialVersions) {
  std::string id = inst.versionId;
  // At most 6 links of the inheritsFrom chain are followed, stopping at the first version that
  // inherits from nothing.
  for (int link = 0; link < 6 && !id.empty(); ++link) {
    auto v = readVersionFile(app, id);
    if (!v) return v.error();
    auto client = v->downloads.find("client");
    // For example, a loader version inheriting from a vanilla release is copied, while the release
    // itself, with no parent and a client URL, is skipped.
    bool plainVanilla = v->inheritsFrom.empty() && client != v->downloads.end() && !client->second.url.empty();
    if (!plainVanilla) {
      auto from = versionJSONPath(app, id);
      if (!from) return from.error();
      // The destination is versions/<id>/<id>.json, and the first failed copy aborts the export.
      if (auto st = copyFile(*from, officialVersions / pathFromUtf8(id) / pathFromUtf8(id + ".json")); !st) return st;
    }
    id = v->inheritsFrom;
  }
  return {};
}

// Libraries from outside the Mojang repository (loader libraries) that the official launcher
// would not find; copy failures leave the launch to the official launcher's own repair.
void copyOutsideLibraries(App& app, const Context& ctx, const Instance& inst, const fs::path& officialLibraries) {
  // When the merged version cannot be loaded, no library is copied and the export still goes on.
  auto merged = loadVersionDepth(ctx, app, inst.versionId, 0);
  if (!merged) return;
  fs::path ours = app.mcDir / "libraries";
  for (const auto& lib : resolveLibraries(*merged, ours, app.endpoints, hostOsFacts())) {
    // Libraries downloaded from the Mojang libraries endpoint are skipped, as are those without a
    // file on disk.
    if (!lib.URL.empty() && lib.URL.starts_with(app.endpoints.mojangLibraries + "/")) continue;
    if (!tavro::exists(lib.Path)) continue;
    fs::path rel = lib.Path.lexically_normal().lexically_relative(ours.lexically_normal());
    // Skips a library whose path is not below our libraries folder (relative path starts with
    // "..") or is the folder itself (empty path).
    if (rel.empty() || *rel.begin() == "..") continue;
    fs::path to = officialLibraries / rel;
    // An existing file at the destination is left untouched, and a failed copy is ignored.
    if (!tavro::exists(to)) (void)copyFile(lib.Path, to);
  }
}

}  // namespace

DesktopFacts desktopFactsFromEnv() {
  auto env = [](const char* name) { return pathFromUtf8(platform::getEnv(name)); };
  return {env("APPDATA"), platform::homeDir(), env("ProgramFiles(x86)"), env("ProgramFiles")};
}

Json toJson(const OfficialProfile& p) { return kOfficialProfileFields.write(p); }

// When APPDATA is empty, the folder falls back to <home>/.minecraft.
fs::path officialMinecraftDir(const DesktopFacts& f) { return (f.appData.empty() ? f.home : f.appData) / ".minecraft"; }

fs::path legacyLauncherPath(const DesktopFacts& f) {
  // The x86 folder is checked first, and the first existing executable wins. An empty entry is
  // skipped.
  for (const fs::path* base : {&f.programFilesX86, &f.programFiles}) {
    if (base->empty()) continue;
    fs::path exe = *base / "Minecraft Launcher" / "MinecraftLauncher.exe";
    if (tavro::exists(exe)) return exe;
  }
  return {};
}

Result<std::string> exportToOfficial(App& app, const Context& ctx, const Instance& inst) {
  fs::path dir = officialMinecraftDir(facts(app));
  std::error_code ec;
  fs::create_directories(dir / "versions", ec);
  // A folder that cannot be created stops the export before any official file is touched.
  if (ec) return errorf("не удалось создать папку версий официального лаунчера: {}", ec.message());
  if (auto st = copyVersionFiles(app, inst, dir / "versions"); !st) return st.error();
  copyOutsideLibraries(app, ctx, inst, dir / "libraries");

  std::string key = profileKey(inst.id);
  SortedJson profile = profileFor(app, inst, isoMillis(clock::now()));
  std::vector<fs::path> targets;
  for (const char* name : kProfileFiles)
    if (tavro::exists(dir / name)) targets.push_back(dir / name);
  // With neither profile file present, a new launcher_profiles.json is created.
  if (targets.empty()) targets.push_back(dir / kProfileFiles[0]);

  for (const auto& file : targets) {
    SortedJson root = SortedJson::object();
    if (tavro::exists(file)) {
      auto read = readObject(file);
      // An existing file that cannot be read as an object aborts the export, so it is never
      // replaced. Files handled earlier in the loop stay written.
      if (!read)
        return wrap(read.error(), fmt::format("не удалось прочитать {} официального лаунчера", pathToUtf8(file.filename())));
      root = std::move(*read);
      if (auto st = copyFile(file, file.parent_path() / pathFromUtf8(pathToUtf8(file.filename()) + ".tavro-backup")); !st)
        return wrap(st.error(), "не удалось сохранить копию файла официального лаунчера");
    }
    SortedJson& profiles = root["profiles"];
    // A missing or non-object "profiles" value is replaced by an empty object before the entry is
    // inserted.
    if (!profiles.is_object()) profiles = SortedJson::object();
    SortedJson entry = profile;
    // On re-export, the entry's original "created" value is kept and every other field is
    // rewritten.
    if (auto old = profiles.find(key); old != profiles.end() && old->is_object())
      if (auto created = old->find("created"); created != old->end()) entry["created"] = *created;
    profiles[key] = std::move(entry);
    // A "version" key is added only when the file lacks one.
    if (!root.contains("version")) root["version"] = 3;
    if (auto st = writeObject(file, root); !st) return st.error();
  }
  return inst.name + " (Tavro)";
}

void removeFromOfficial(App& app, const std::string& instanceId) {
  fs::path dir = officialMinecraftDir(facts(app));
  for (const char* name : kProfileFiles) {
    auto root = readObject(dir / name);
    if (!root) continue;
    auto profiles = root->find("profiles");
    // Files that are missing, unreadable or without this entry are skipped and left unwritten. The
    // write result is ignored.
    if (profiles == root->end() || !profiles->is_object() || !profiles->contains(profileKey(instanceId))) continue;
    profiles->erase(profileKey(instanceId));
    (void)writeObject(dir / name, *root);
  }
}

std::string maskEmail(const std::string& text) {
  size_t at = text.find('@');
  if (at == std::string::npos || at < 2) return text;
  std::string out = text.substr(0, 1);
  // The number of dots is min(at - 1, 6): "steve@…" gives 4, and "alexander@…" (at = 9) gives 6.
  for (size_t i = 0; i < std::min<size_t>(at - 1, 6); ++i) out += "•";
  return out + text.substr(at);
}

std::vector<OfficialProfile> officialProfiles(App& app) {
  fs::path dir = officialMinecraftDir(facts(app));
  std::vector<OfficialProfile> out;
  std::vector<std::string> seen;
  for (const char* name : kAccountFiles) {
    auto root = readJSON(dir / name);
    if (!root || !root->is_object()) continue;
    const Json* accounts = jfind(*root, "accounts");
    if (!accounts || !accounts->is_object()) continue;
    for (const auto& [_, account] : accounts->items()) {
      if (!account.is_object()) continue;
      const Json* mp = jfind(account, "minecraftProfile");
      std::string id, profileName, email;
      // Accounts without a minecraftProfile id and name, or with empty ones, are skipped.
      if (!mp || !jget(*mp, "id", id) || !jget(*mp, "name", profileName) || id.empty() || profileName.empty()) continue;
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
      jget(account, "username", email);
      // Hyphens are removed from the id so it can be compared with the hyphen-free uuid that
      // useOfficialProfile receives.
      id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
      out.push_back({id, profileName, maskEmail(email)});
    }
  }
  return out;
}

Result<Account> useOfficialProfile(App& app, const std::string& uuid) {
  auto list = officialProfiles(app);
  auto p = std::find_if(list.begin(), list.end(), [&](const OfficialProfile& o) { return o.uuid == uuid; });
  // An empty uuid is refused even if a listed profile could match it.
  if (uuid.empty() || p == list.end())
    return Error("профиль не найден — войдите в официальный Minecraft Launcher и попробуйте снова");
  Account a;
  a.uuid = p->uuid;
  a.name = p->name;
  a.type = "offline";
  a.verified = "official";
  if (auto st = saveAccount(app, a); !st) return st.error();
  // The account becomes active and playVia switches to "tavro". A failure here comes after the
  // account is already saved.
  if (auto st = updateSettings(app, [&](Settings& s) {
        s.activeAccount = a.uuid;
        s.playVia = "tavro";
      });
      !st)
    return st.error();
  return a;
}

Status launchOfficialLauncher(App& app, bool store) {
  if (!store)
    if (fs::path exe = legacyLauncherPath(facts(app)); !exe.empty()) return platform::startDetached({pathToUtf8(exe)});
  // Reached when the Store flag is set or no classic executable was found, and opens the app id
  // through explorer.exe.
  return platform::startDetached({"explorer.exe", kStoreAppId});
}

Status launchViaOfficial(App& app, const Context& ctx, Task& task, const Instance& inst) {
  // Passing true forces a fresh detection instead of the value kept in the module.
  BedrockInfo info = bedrockInfo(app, true);
  if (!info.officialLauncher)
    return Error("официальный Minecraft Launcher не найден. Установите его (раздел «Аккаунт» → «Установить Minecraft "
                 "Launcher»), войдите в нём своей почтой Microsoft и нажмите «Играть» ещё раз");
  task.Msg("Добавляю сборку в Minecraft Launcher");
  auto name = exportToOfficial(app, ctx, inst);
  if (!name) return name.error();
  (void)updateInstance(app, inst.id, [](Instance& i) -> Status {
    i.lastPlayed = clock::unixNow();
    return {};
  });
  (void)updateSettings(app, [&](Settings& s) { s.lastInstance = inst.id; });
  if (auto st = launchOfficialLauncher(app, info.officialStore); !st)
    return wrap(st.error(), "сборка добавлена, но открыть Minecraft Launcher не получилось");
  task.SetResult(Json{{"mode", "official"},
                      {"note", "Minecraft Launcher открывается. Выберите установку «" + *name + "» рядом с кнопкой «Играть»"}});
  return {};
}

}  // namespace tavro
