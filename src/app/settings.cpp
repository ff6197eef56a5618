/*
 * Converts the settings record to and from JSON, reads and writes settings.json, and applies
 * start-up defaults and client patches. One ordered field list drives both toJson and fromJson, so
 * a field added there is both saved and loaded. On write, aiKey and cfApiKey are replaced by
 * platform-protected forms; on load, values carrying the protected prefix are turned back into
 * plain text. updateSettings holds the settings mutex across the change and the file write, so
 * writes land in the same order as changes.
 */
#include "app/settings.h"

#include <re2/re2.h>

#include <algorithm>

#include "app/app.h"
#include "app/memory.h"
#include "core/json_impl.h"
#include "platform/platform.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/text.h"

#ifndef TAVRO_CF_DEFAULT_KEY
#define TAVRO_CF_DEFAULT_KEY ""
#endif

namespace tavro {
namespace {

// Keys and field pointers in file order; one table serves reading and writing.
template <typename F>
void forEachField(Settings& s, F&& f) {
  // Each call passes a key and a reference to its field, whose deduced type is the field's own;
  // toJson reads through it and fromJson fills it through jget.
  f("token", s.token);
  f("port", s.port);
  f("lan", s.lan);
  f("memoryMB", s.memoryMB);
  f("jvmArgs", s.jvmArgs);
  f("javaPath", s.javaPath);
  f("msClientId", s.msClientId);
  f("cfApiKey", s.cfApiKey);
  f("lastInstance", s.lastInstance);
  f("activeAccount", s.activeAccount);
  f("showSnapshots", s.showSnapshots);
  f("playVia", s.playVia);
  f("noSystemJava", s.noSystemJava);
  f("musicOff", s.musicOff);
  f("musicVolume", s.musicVolume);
  f("musicStyle", s.musicStyle);
  f("musicSource", s.musicSource);
  f("musicInGame", s.musicInGame);
  f("cfKeyRemoved", s.cfKeyRemoved);
  f("uiTheme", s.uiTheme);
  f("uiLang", s.uiLang);
  f("uiAccent", s.uiAccent);
  f("uiPixel", s.uiPixel);
  f("uiScale", s.uiScale);
  f("uiNoAnim", s.uiNoAnim);
  f("uiHero", s.uiHero);
  f("uiHeroVer", s.uiHeroVer);
  f("uiNoArt", s.uiNoArt);
  f("uiSecret", s.uiSecret);
  f("aiKey", s.aiKey);
  f("aiModel", s.aiModel);
}

// Only values starting with this prefix are unprotected on load; any other value is taken as plain
// text.
constexpr std::string_view kProtectedPrefix = "v1:";

bool oneOf(const std::string& v, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

}  // namespace

Json toJson(const Settings& s) {
  Json j = Json::object();
  // The const_cast only lets the shared table take a Settings&; this lambda only reads the fields.
  forEachField(const_cast<Settings&>(s), [&](const char* key, auto& field) { j[key] = field; });
  return j;
}

void fromJson(const Json& j, Settings& s) {
  forEachField(s, [&](const char* key, auto& field) { jget(j, key, field); });
}

Result<Json> settingsFileJson(const Settings& s) {
  Json j = toJson(s);
  // An unset key is written as it is. The first protection failure ends the call, so no
  // half-protected JSON is returned.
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
  // Runs after fromJson, on the values just loaded from the file.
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
  change(app.settings);
  // A failed protection returns before the write, so the file keeps its old contents while memory
  // already holds the change.
  auto j = settingsFileJson(app.settings);
  if (!j) return j.error();
  return writeJSON(app.dataDir / "settings.json", *j);
}

std::string defaultCurseForgeKey() { return TAVRO_CF_DEFAULT_KEY; }

void applyStartupDefaults(Settings& s) {
  // Each default fills only a zero or empty value, so values loaded from the file are kept; a port
  // of 0 becomes 47321.
  if (s.token.empty()) s.token = randID(16);
  if (s.port == 0) s.port = 47321;
  if (s.musicVolume == 0) s.musicVolume = 35;
  // A removal recorded in cfKeyRemoved stops the build's key from coming back on the next start.
  if (s.cfApiKey.empty() && !s.cfKeyRemoved) s.cfApiKey = defaultCurseForgeKey();
  if (s.uiScale == 0) s.uiScale = 100;
  if (s.memoryMB == 0) s.memoryMB = defaultMemoryMB();
}

void applySettingsPatch(Settings& s, const Json& body) {
  const std::pair<const char*, std::string*> trimmed[] = {
      {"jvmArgs", &s.jvmArgs}, {"javaPath", &s.javaPath}, {"msClientId", &s.msClientId},
      {"cfApiKey", &s.cfApiKey}, {"aiKey", &s.aiKey},       {"aiModel", &s.aiModel}};
  // Each listed key is taken when present and then trimmed; an absent key leaves the field as it
  // was, apart from the trimming.
  for (auto [key, field] : trimmed) {
    jget(body, key, *field);
    *field = std::string(trim(*field));
  }
  int mem = 0;
  // A memoryMB below 512 is ignored and the old value kept: 256 is rejected, 2048 accepted.
  if (jget(body, "memoryMB", mem) && mem >= 512) s.memoryMB = mem;
  jget(body, "showSnapshots", s.showSnapshots);
  jget(body, "noSystemJava", s.noSystemJava);
  jget(body, "musicOff", s.musicOff);
  jget(body, "musicVolume", s.musicVolume);
  // A blank cfApiKey marks the key as removed, so applyStartupDefaults won't refill it; any
  // non-blank key clears the mark.
  if (jfind(body, "cfApiKey")) {
    std::string key;
    jget(body, "cfApiKey", key);
    s.cfKeyRemoved = trim(key).empty();
  }
  std::string v;
  // A choice outside its allowed list is ignored rather than stored.
  if (jget(body, "musicStyle", v) && oneOf(v, {"calm", "night", "piano", "space"})) s.musicStyle = v;
  if (jget(body, "musicSource", v) && oneOf(v, {"gen", "files"})) s.musicSource = v;
  if (jget(body, "uiTheme", v) && oneOf(v, {"night", "forest", "nether", "end", "ocean"})) s.uiTheme = v;
  if (jget(body, "uiLang", v) && oneOf(v, {"ru", "en"})) s.uiLang = v;
  static const RE2 accentRe("^#[0-9a-fA-F]{6}$");
  // The accent must be "#" followed by exactly six hex digits and is stored lowercase: "#A1B2C3"
  // becomes "#a1b2c3", and "#abc" is ignored.
  if (jget(body, "uiAccent", v) && RE2::FullMatch(v, accentRe)) {
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    s.uiAccent = v;
  }
  jget(body, "musicInGame", s.musicInGame);
  jget(body, "uiPixel", s.uiPixel);
  jget(body, "uiNoAnim", s.uiNoAnim);
  jget(body, "uiNoArt", s.uiNoArt);
  // uiSecret is trimmed, then passed through firstChars with a limit of 40.
  if (jget(body, "uiSecret", v)) s.uiSecret = firstChars(trim(v), 40);
  int scale = 0;
  // A uiScale outside 75 to 150 is ignored, so 200 keeps the old scale.
  if (jget(body, "uiScale", scale) && scale >= 75 && scale <= 150) s.uiScale = scale;
}

}  // namespace tavro
