#pragma once
// The appearance and music views the state snapshot carries, and the files behind them.
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"

namespace tavro {
struct App;
}

namespace tavro::ui {

// Names of the audio files in the music folder, ordered by lower-cased name.
std::vector<std::string> musicTracks(App& app);
// The first "hero.*" picture in the ui folder; empty when there is none.
std::filesystem::path heroImagePath(App& app);

// Audio (.mp3 .ogg .wav .m4a .flac .opus .webm) and picture (.jpg .jpeg .png .webp .gif)
// names, by extension in any letter case.
bool isAudioName(const std::string& name);
bool isImageName(const std::string& name);
// The lower-cased extension with its dot; empty when the name has none.
std::string lowerExt(const std::string& name);

Json musicState(App& app);
Json uiState(App& app);

}  // namespace tavro::ui
