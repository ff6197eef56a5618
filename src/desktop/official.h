#pragma once
// Cooperation with the official Minecraft Launcher on the same computer: instances exported
// as its installations ("profiles"), player profiles signed in there taken over as accounts,
// and launching an instance by opening it. Its files are shared with it and it may rewrite
// them at any time, so every write is an atomic replacement and a file we cannot read is
// never replaced.
#include <filesystem>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"

namespace tavro {

struct App;
class Task;
struct Instance;
struct Account;

// Where the Windows folders are; read from the environment, replaced by tests.
struct DesktopFacts {
  std::filesystem::path appData;           // APPDATA
  std::filesystem::path home;              // the user's home folder
  std::filesystem::path programFilesX86;   // ProgramFiles(x86)
  std::filesystem::path programFiles;      // ProgramFiles
};
DesktopFacts desktopFactsFromEnv();

struct OfficialProfile {
  std::string uuid;  // without hyphens
  std::string name;
  std::string email;  // masked
};
Json toJson(const OfficialProfile& p);

// .minecraft under APPDATA, or under the home folder without it.
std::filesystem::path officialMinecraftDir(const DesktopFacts& f);
// MinecraftLauncher.exe of the classic installation, or empty.
std::filesystem::path legacyLauncherPath(const DesktopFacts& f);

// Copies the instance's version files and outside libraries into the official folder and
// stores its profile in the official profile files (each backed up before its first change).
// Returns the profile's name.
Result<std::string> exportToOfficial(App& app, const Context& ctx, const Instance& inst);
// Takes the instance's profile out of the profile files; failures are ignored.
void removeFromOfficial(App& app, const std::string& instanceId);

std::vector<OfficialProfile> officialProfiles(App& app);
// "steve@example.com" → "s••••@example.com": the first byte and up to six dots.
std::string maskEmail(const std::string& text);
// Stores the signed-in official profile as an account without tokens, makes it active and
// switches launching to direct starts.
Result<Account> useOfficialProfile(App& app, const std::string& uuid);

// Starts the official launcher: the classic executable unless it was found as the Store app.
Status launchOfficialLauncher(App& app, bool store);
// The "official" launch: export, remember the instance, open the official launcher.
Status launchViaOfficial(App& app, const Context& ctx, Task& task, const Instance& inst);

}  // namespace tavro
