#include "app/settings.h"

#include <re2/re2.h>

#include <algorithm>

#include "app/app.h"
#include "app/memory.h"
#include "core/json_fields.h"
#include "core/json_impl.h"
#include "core/log.h"
#include "platform/platform.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/text.h"

#ifndef TAVRO_CF_DEFAULT_KEY
#define TAVRO_CF_DEFAULT_KEY ""
#endif

namespace tavro {
namespace {

// Every key is always written, in file order.
constexpr auto kSettingsFields = fieldTable(
    field("token", &Settings::token),
    field("port", &Settings::port),
    field("lan", &Settings::lan),
    field("memoryMB", &Settings::memoryMB),
    field("jvmArgs", &Settings::jvmArgs),
    field("javaPath", &Settings::javaPath),
    field("msClientId", &Settings::msClientId),
    field("cfApiKey", &Settings::cfApiKey),
    field("lastInstance", &Settings::lastInstance),
    field("activeAccount", &Settings::activeAccount),
    field("showSnapshots", &Settings::showSnapshots),
    field("playVia", &Settings::playVia),
    field("noSystemJava", &Settings::noSystemJava),
    field("musicOff", &Settings::musicOff),
    field("musicVolume", &Settings::musicVolume),
    field("musicStyle", &Settings::musicStyle),
    field("musicSource", &Settings::musicSource),
    field("musicInGame", &Settings::musicInGame),
    field("cfKeyRemoved", &Settings::cfKeyRemoved),
    field("uiTheme", &Settings::uiTheme),
    field("uiLang", &Settings::uiLang),
    field("uiAccent", &Settings::uiAccent),
    field("uiPixel", &Settings::uiPixel),
    field("uiScale", &Settings::uiScale),
    field("uiNoAnim", &Settings::uiNoAnim),
    field("uiHero", &Settings::uiHero),
    field("uiHeroVer", &Settings::uiHeroVer),
    field("uiNoArt", &Settings::uiNoArt),
    field("uiSecret", &Settings::uiSecret),
    field("aiKey", &Settings::aiKey),
    field("aiModel", &Settings::aiModel));

constexpr std::string_view kProtectedPrefix = "v1:";

bool oneOf(const std::string& v, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

}  // namespace

Json toJson(const Settings& s) { return kSettingsFields.write(s); }

void fromJson(const Json& j, Settings& s) { kSettingsFields.read(j, s); }

Result<Json> settingsFileJson(const Settings& s) {
  Json j = toJson(s);
  for (const char* key : {"aiKey", "cfApiKey"}) {
    std::string plain = j[key].get<std::string>();
    if (plain.empty()) continue;
    auto prot = platform::protectSecret(plain);
    if (!prot) return wrap(prot.error(), "защита ключа");
    j[key] = *prot;
  }
  return j;
}

void loadSettingsFile(const std::filesystem::path& path, Settings& s) {
  auto j = readJSON(path);
  if (!j || !j->is_object()) return;
  fromJson(*j, s);
  for (std::string* secret : {&s.aiKey, &s.cfApiKey}) {
    if (secret->rfind(kProtectedPrefix, 0) != 0) continue;
    auto plain = platform::unprotectSecret(*secret);
    // A value protected for another user or machine cannot be read back; it is dropped
    // rather than used as a key.
    *secret = plain ? *plain : std::string();
  }
}

Settings getSettings(App& app) {
  std::lock_guard lk(app.settingsMu);
  return app.settings;
}

Status updateSettings(App& app, const std::function<void(Settings&)>& change) {
  std::lock_guard lk(app.settingsMu);
  Settings next = app.settings;
  change(next);
  Status st;
  if (auto j = settingsFileJson(next); !j)
    st = j.error();
  else
    st = writeJSON(app.dataDir / "settings.json", *j, FileAccess::owner);
  if (!st) {
    logf("settings: {}", st.error().text());
    return st;
  }
  app.settings = std::move(next);
  return st;
}

std::string defaultCurseForgeKey() { return TAVRO_CF_DEFAULT_KEY; }

void applyStartupDefaults(Settings& s) {
  if (s.token.empty()) s.token = randID(16);
  if (s.port == 0) s.port = 47321;
  if (s.musicVolume == 0) s.musicVolume = 35;
  if (s.cfApiKey.empty() && !s.cfKeyRemoved) s.cfApiKey = defaultCurseForgeKey();
  if (s.uiScale == 0) s.uiScale = 100;
  if (s.memoryMB == 0) s.memoryMB = defaultMemoryMB();
}

void applySettingsPatch(Settings& s, const Json& body) {
  const std::pair<const char*, std::string*> trimmed[] = {
      {"jvmArgs", &s.jvmArgs}, {"javaPath", &s.javaPath}, {"msClientId", &s.msClientId},
      {"cfApiKey", &s.cfApiKey}, {"aiKey", &s.aiKey},       {"aiModel", &s.aiModel}};
  for (auto [key, field] : trimmed) {
    jget(body, key, *field);
    *field = std::string(trim(*field));
  }
  int mem = 0;
  if (jget(body, "memoryMB", mem) && mem >= 512) s.memoryMB = mem;
  jget(body, "showSnapshots", s.showSnapshots);
  jget(body, "noSystemJava", s.noSystemJava);
  jget(body, "musicOff", s.musicOff);
  jget(body, "musicVolume", s.musicVolume);
  if (jfind(body, "cfApiKey")) {
    std::string key;
    jget(body, "cfApiKey", key);
    s.cfKeyRemoved = trim(key).empty();
  }
  std::string v;
  if (jget(body, "musicStyle", v) && oneOf(v, {"calm", "night", "piano", "space"})) s.musicStyle = v;
  if (jget(body, "musicSource", v) && oneOf(v, {"gen", "files"})) s.musicSource = v;
  if (jget(body, "uiTheme", v) && oneOf(v, {"night", "forest", "nether", "end", "ocean"})) s.uiTheme = v;
  if (jget(body, "uiLang", v) && oneOf(v, {"ru", "en"})) s.uiLang = v;
  static const RE2 accentRe("^#[0-9a-fA-F]{6}$");
  if (jget(body, "uiAccent", v) && RE2::FullMatch(v, accentRe)) {
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    s.uiAccent = v;
  }
  jget(body, "musicInGame", s.musicInGame);
  jget(body, "uiPixel", s.uiPixel);
  jget(body, "uiNoAnim", s.uiNoAnim);
  jget(body, "uiNoArt", s.uiNoArt);
  if (jget(body, "uiSecret", v)) s.uiSecret = firstChars(trim(v), 40);
  int scale = 0;
  if (jget(body, "uiScale", scale) && scale >= 75 && scale <= 150) s.uiScale = scale;
}

}  // namespace tavro
