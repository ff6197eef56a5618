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

Json musicState(App& app);
Json uiState(App& app);

}  // namespace tavro::ui
