/*
 * Builds the music and appearance parts of the state snapshot from the saved settings and the
 * files under the data folder. Both listings go through dirEntriesSorted, so tracks come out in
 * lower-cased name order and the hero picture is the first match in that order. A file's kind is
 * decided only by its lower-cased extension. Empty settings strings fall back to fixed defaults
 * while the JSON is built.
 */
#include "ui/views.h"

#include <algorithm>
#include <array>

#include "app/app.h"
#include "core/json_impl.h"
#include "util/files.h"
#include "util/paths.h"

namespace tavro::ui {
namespace {

template <size_t N>
bool hasExt(const std::string& name, const std::array<const char*, N>& exts) {
  std::string ext = lowerExt(name);
  return std::any_of(exts.begin(), exts.end(), [&](const char* e) { return ext == e; });
}

constexpr std::array<const char*, 7> kAudioExts = {".mp3", ".ogg", ".wav", ".m4a", ".flac", ".opus", ".webm"};
constexpr std::array<const char*, 5> kImageExts = {".jpg", ".jpeg", ".png", ".webp", ".gif"};

std::string orDefault(const std::string& v, const char* def) { return v.empty() ? def : v; }

}  // namespace

std::string lowerExt(const std::string& name) {
  auto slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  // The last dot of the last component wins: "x.tar.gz" gives ".gz", a dot in a folder name is
  // ignored, and ".mp3" alone counts as its own extension.
  auto dot = base.find_last_of('.');
  if (dot == std::string::npos) return {};
  std::string ext = base.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool isAudioName(const std::string& name) { return hasExt(name, kAudioExts); }
bool isImageName(const std::string& name) { return hasExt(name, kImageExts); }

std::vector<std::string> musicTracks(App& app) {
  std::vector<std::string> out;
  for (const auto& e : dirEntriesSorted(app.dataDir / "music")) {
    std::error_code ec;
    if (e.is_directory(ec)) continue;
    std::string name = pathToUtf8(e.path().filename());
    if (isAudioName(name)) out.push_back(name);
  }
  return out;
}

std::filesystem::path heroImagePath(App& app) {
  for (const auto& e : dirEntriesSorted(app.dataDir / "ui")) {
    std::string name = pathToUtf8(e.path().filename());
    // rfind at position 0 is a prefix test: "hero.png" and "heroX.jpg" match, "my-hero.png" does
    // not.
    if (name.rfind("hero", 0) == 0 && isImageName(name)) return e.path();
  }
  return {};
}

Json musicState(App& app) {
  Settings s = getSettings(app);
  return {{"off", s.musicOff},
          {"volume", s.musicVolume},
          {"style", orDefault(s.musicStyle, "calm")},
          {"source", orDefault(s.musicSource, "gen")},
          {"inGame", s.musicInGame},
          {"tracks", musicTracks(app)}};
}

Json uiState(App& app) {
  Settings s = getSettings(app);
  std::string hero;
  // The URL is set only when the setting is on and a picture exists; the version goes into the
  // query, e.g. version 3 gives "/api/ui/hero?v=3".
  if (s.uiHero && !heroImagePath(app).empty()) hero = "/api/ui/hero?v=" + std::to_string(s.uiHeroVer);
  return {{"theme", orDefault(s.uiTheme, "night")},
          {"lang", orDefault(s.uiLang, "ru")},
          {"langPicked", !s.uiLang.empty()},
          {"accent", orDefault(s.uiAccent, "#ffb347")},
          {"pixel", s.uiPixel},
          {"scale", s.uiScale},
          {"noAnim", s.uiNoAnim},
          {"hero", hero},
          {"noArt", s.uiNoArt},
          {"secret", s.uiSecret}};
}

}  // namespace tavro::ui
