#pragma once
// Bedrock players on Java servers: Geyser and Floodgate as Paper plugins on the "crossplay"
// kind, or as mods (with the Hydraulic beta) on Fabric and NeoForge servers. Geyser writes its
// configuration only when it first runs, so that file is patched afterwards and the server is
// restarted once (ServerManager::finishGeyserSetup).
#include <filesystem>

namespace tavro {

// Points Geyser at Floodgate for authentication and, when `bedrockPort` is above 0, sets the
// port of its top-level bedrock section. False when no Geyser configuration exists yet.
bool patchGeyserConfig(const std::filesystem::path& workDir, int bedrockPort);

}  // namespace tavro
