#pragma once
// Base addresses of every web service the launcher talks to. Production defaults; an
// endpoints.json in the data folder overrides any key (plain http:// allowed), read once at
// start, so tests and local mirrors can point the launcher elsewhere.
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"

namespace tavro {

struct Endpoints {
  std::string mojangMeta = "https://piston-meta.mojang.com";
  std::string mojangLibraries = "https://libraries.minecraft.net";
  std::string mojangResources = "https://resources.download.minecraft.net";
  std::vector<std::string> mojangRuntime = {"https://launchermeta.mojang.com", "https://piston-meta.mojang.com"};
  std::string adoptium = "https://api.adoptium.net";
  std::string forgeMaven = "https://maven.minecraftforge.net";
  std::string forgeMavenLegacy = "https://files.minecraftforge.net/maven";
  std::string forgeFiles = "https://files.minecraftforge.net";
  std::string neoforgeMaven = "https://maven.neoforged.net";
  std::string fabricMeta = "https://meta.fabricmc.net";
  std::string quiltMeta = "https://meta.quiltmc.org";
  std::string msLogin = "https://login.microsoftonline.com";
  std::string xblAuth = "https://user.auth.xboxlive.com";
  std::string xsts = "https://xsts.auth.xboxlive.com";
  std::string mcServices = "https://api.minecraftservices.com";
  std::string mojangApi = "https://api.mojang.com";
  std::string modrinthApi = "https://api.modrinth.com/v2";
  std::string modrinthSite = "https://modrinth.com";
  std::string curseforgeApi = "https://api.curseforge.com/v1";
  std::string paperFill = "https://fill.papermc.io";
  std::string purpurApi = "https://api.purpurmc.org";
  std::string geyserApi = "https://download.geysermc.org";
  std::string bedrockLinks = "https://net-secondary.web.minecraft-services.net";
  std::string bedrockDownloads = "https://www.minecraft.net";
  std::vector<std::string> publicIp = {"https://api.ipify.org", "https://ifconfig.me", "https://icanhazip.com"};
  std::string playitReleases = "https://github.com/playit-cloud/playit-agent/releases/latest/download";
  // The same release's listing, which gives each asset's SHA-256 digest.
  std::string playitRelease = "https://api.github.com/repos/playit-cloud/playit-agent/releases/latest";
  std::string playitPage = "https://playit.gg/download";
  std::string anthropicApi = "https://api.anthropic.com";
  std::string minecraftSite = "https://www.minecraft.net";
  std::string xboxSite = "https://www.xbox.com";
  std::string eulaUrl = "https://aka.ms/MinecraftEULA";
  // Where router searches go (SSDP, host:port); a scheme or path around it is ignored.
  std::string ssdp = "239.255.255.250:1900";
};

Json toJson(const Endpoints& e);
// Overrides the fields whose keys are present with the right type (letter case ignored).
void fromJson(const Json& j, Endpoints& e);
// The defaults with endpoints.json of `dataDir` applied; a missing or broken file changes
// nothing.
Endpoints loadEndpoints(const std::filesystem::path& dataDir);

// Every key set to `base` + "/" + key (lists become one-element lists): points the whole
// launcher at one fake service, each web service under a path of its own.
Endpoints endpointsAllAt(const std::string& base);

}  // namespace tavro
