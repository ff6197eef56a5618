#pragma once
// Launcher-wide choices, mirrored in settings.json. The in-memory record is the authority
// after start; every change goes through updateSettings, which rewrites the file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/error.h"
#include "core/json.h"

namespace tavro {

struct App;

struct Settings {
  std::string token;
  int port = 0;
  bool lan = false;
  int memoryMB = 0;
  std::string jvmArgs;
  std::string javaPath;
  std::string msClientId;
  std::string cfApiKey;
  std::string lastInstance;
  std::string activeAccount;
  bool showSnapshots = false;
  std::string playVia;
  bool noSystemJava = false;
  bool musicOff = false;
  int musicVolume = 0;
  std::string musicStyle;
  std::string musicSource;
  bool musicInGame = false;
  bool cfKeyRemoved = false;
  std::string uiTheme;
  std::string uiLang;
  std::string uiAccent;
  bool uiPixel = false;
  int uiScale = 0;
  bool uiNoAnim = false;
  bool uiHero = false;
  int64_t uiHeroVer = 0;
  bool uiNoArt = false;
  std::string uiSecret;
  std::string aiKey;
  std::string aiModel;
};

// The record with every key in order. Secrets are written as given: the file form protects
// them first (settingsFileJson).
Json toJson(const Settings& s);
// Fills the fields whose keys are present with the right type; keys match without regard
// to letter case.
void fromJson(const Json& j, Settings& s);

// The form stored in settings.json: aiKey and cfApiKey protected with the platform's
// per-user protection.
Result<Json> settingsFileJson(const Settings& s);
// Reads settings.json; protected secrets are unprotected, plain ones (written by earlier
// versions or by hand) are taken as they are. A missing or damaged file leaves `s` as is.
void loadSettingsFile(const std::filesystem::path& path, Settings& s);

// A copy of the record taken under the settings mutex.
Settings getSettings(App& app);
// Applies `change` under the mutex and writes settings.json while still holding it. The
// change stays in memory when the write fails; the write error is returned. `change` must
// not call getSettings or updateSettings.
Status updateSettings(App& app, const std::function<void(Settings&)>& change);

// The defaults applied once at start (token, port, music volume, CurseForge key, scale,
// memory).
void applyStartupDefaults(Settings& s);

// Applies the keys that POST /api/settings accepts, with their acceptance rules.
void applySettingsPatch(Settings& s, const Json& body);

// The CurseForge key the build was configured with; may be empty.
std::string defaultCurseForgeKey();

}  // namespace tavro
