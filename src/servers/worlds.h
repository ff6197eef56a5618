#pragma once
// A server's worlds and what players need to join it: a game instance on this computer or a
// modpack file for friends.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"

namespace tavro {

struct App;
class Task;
struct Instance;
struct ServerConfig;

// The active world's folder name ("level-name", else the kind's default) and the folder the
// worlds of the server with working folder `dir` live in.
std::string levelName(const std::filesystem::path& dir, const ServerConfig& c);
std::filesystem::path worldsFolder(const std::filesystem::path& dir, const ServerConfig& c);

// The mod ids of Bedrock crossplay; players never need these.
bool isCrossplayMod(std::string_view id);

// The folder prefix inside a world archive under which its level.dat lies ("MyWorld/", or
// empty for a world at the root, an unreadable archive or one without level.dat).
std::string worldRootPrefix(const std::filesystem::path& archive);

// The game's server list with one entry, as uncompressed NBT.
std::string serversDat(const std::string& name, const std::string& address);

// A new instance with the server's loader and client mods and the server in its server list.
Result<Instance> createPlayerInstance(App& app, const Context& ctx, Task* task, const ServerConfig& c);

}  // namespace tavro
