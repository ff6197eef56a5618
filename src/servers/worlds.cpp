// A server's worlds, world imports, and what players need to join: the client mods, a player
// instance on this computer and the .mrpack for friends.
#include "servers/worlds.h"

#include <fmt/core.h>

#include <algorithm>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "instances/content.h"
#include "instances/instance.h"
#include "modfix/mod_jar.h"
#include "servers/module.h"
#include "servers/properties.h"
#include "servers/server_manager.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/names.h"
#include "util/text.h"
#include "util/zip.h"
#include "util/zip_writer.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// NBT strings are Java's modified UTF-8: U+0000 as two bytes and characters beyond U+FFFF as
// two three-byte surrogates, so an emoji in a server's name reads back as itself.
std::string modifiedUtf8(std::string_view text) {
  // forEachChar yields code points and their bytes. A negative code point becomes U+FFFD, and
  // U+0000 becomes C0 80. For U+1F600, v = 0xF600, which gives the surrogates 0xD800|0x3D = 0xD83D
  // and 0xDC00|0x200 = 0xDE00, each written as three bytes.
  std::string out;
  // Writes a 16-bit value as 1110xxxx 10xxxxxx 10xxxxxx; surrogates go through here too.
  auto three = [&out](uint32_t u) {
    out += static_cast<char>(0xE0 | u >> 12);
    out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  };
  forEachChar(text, [&](int32_t cp, std::string_view bytes) {
    if (cp < 0) {
      three(0xFFFD);
    } else if (cp == 0) {
      out += "\xC0\x80";
    } else if (cp > 0xFFFF) {
      uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      three(0xD800 | v >> 10);
      three(0xDC00 | (v & 0x3FF));
    } else {
      out += bytes;
    }
  });
  return out;
}

// Writes a TAG_String (type 8): the name, then the value, each preceded by a two-byte big-endian
// length.
void nbtString(std::string& out, std::string_view name, std::string_view value) {
  std::string v = modifiedUtf8(value);
  // The value is cut to 65535 bytes, the most its two-byte length can hold.
  if (v.size() > 0xFFFF) v.resize(0xFFFF);
  out += '\x08';
  out += static_cast<char>(name.size() >> 8);
  out += static_cast<char>(name.size() & 0xFF);
  out += name;
  out += static_cast<char>(v.size() >> 8);
  out += static_cast<char>(v.size() & 0xFF);
  out += v;
}

}  // namespace

std::string levelName(const fs::path& dir, const ServerConfig& c) {
  auto props = readProperties(dir / "server.properties", propMode(c));
  auto it = props.find("level-name");
  if (it != props.end() && !it->second.empty()) return it->second;
  // Used when "level-name" is absent or empty.
  return isJavaServer(c.type) ? "world" : "Bedrock level";
}

fs::path worldsFolder(const fs::path& dir, const ServerConfig& c) {
  // Java servers keep world folders directly in the server folder; other kinds keep them under
  // "worlds".
  return isJavaServer(c.type) ? dir : dir / "worlds";
}

bool isCrossplayMod(std::string_view id) {
  return id == "geyser" || id == "geyser-fabric" || id == "geyser-neoforge" || id == "floodgate" || id == "hydraulic";
}

// Backslashes are turned into slashes first, then the level.dat with the fewest slashes wins, with
// ties going to the first listed. For example, "A/level.dat" and "A/B/level.dat" give "A/".
std::string worldRootPrefix(const fs::path& archive) {
  auto names = listZip(archive);
  if (!names) return "";
  std::optional<std::string> best;
  size_t bestDepth = 0;
  for (std::string name : *names) {
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!name.ends_with("level.dat")) continue;
    size_t depth = static_cast<size_t>(std::count(name.begin(), name.end(), '/'));
    if (!best || depth < bestDepth) {
      best = name.substr(0, name.size() - std::string_view("level.dat").size());
      bestDepth = depth;
    }
  }
  return best.value_or("");
}

std::string serversDat(const std::string& name, const std::string& address) {
  // The root compound has an empty name and holds the list "servers" (type 9, name length 7),
  // whose elements are compounds (type 10) with a four-byte count of 1.
  std::string out("\x0A\x00\x00", 3);
  out += std::string("\x09\x00\x07servers", 10);
  out += std::string("\x0A\x00\x00\x00\x01", 5);
  nbtString(out, "name", name);
  nbtString(out, "ip", address);
  // The first end tag closes the single entry, the second closes the root.
  out += '\0';
  out += '\0';
  return out;
}

Json ServerManager::worlds(const ServerConfig& c) const {
  fs::path dir = Dir(c.id);
  std::string active = levelName(dir, c);
  Json out = Json::array();
  for (const auto& e : dirEntriesSorted(worldsFolder(dir, c))) {
    std::error_code ec;
    if (!e.is_directory(ec)) continue;
    // For Java servers, only folders holding level.dat count as worlds.
    if (isJavaServer(c.type) && !tavro::exists(e.path() / "level.dat")) continue;
    std::string name = pathToUtf8(e.path().filename());
    out.push_back(Json{{"name", name}, {"active", name == active}});
  }
  // The active world is moved to the front; the rest keep their sorted order.
  std::stable_partition(out.begin(), out.end(), [](const Json& w) { return w["active"].get<bool>(); });
  return out;
}

Result<std::string> ServerManager::importWorld(const ServerConfig& c, const fs::path& archive,
                                               const std::string& fileName) {
  std::string name = pathToUtf8(pathFromUtf8(fileName).stem());
  // stem() has already dropped one ".zip", so this strips a second one: "map.zip.zip" gives "map".
  if (name.size() > 4 && lowerUtf8(name.substr(name.size() - 4)) == ".zip") name.resize(name.size() - 4);
  name = sanitizeName(name);
  if (name.empty()) name = "world";
  fs::path parent = worldsFolder(Dir(c.id), c);
  // A name that already exists gets "-" plus randID(2) appended.
  if (tavro::exists(parent / pathFromUtf8(name))) name += "-" + randID(2);
  // Stripping the prefix puts level.dat at the root of the new folder.
  auto written = extractZip(archive, parent / pathFromUtf8(name), worldRootPrefix(archive));
  if (!written) return written.error();
  (void)writeProperties(Dir(c.id) / "server.properties", {{"level-name", name}}, propMode(c));
  return name;
}

// Keeps .jar files from mods unless their metadata marks them as a crossplay mod or as env
// "server". A jar whose metadata cannot be read is kept.
std::vector<std::string> ServerManager::clientMods(const ServerConfig& c) const {
  std::vector<std::string> out;
  for (const auto& e : dirEntriesSorted(Dir(c.id) / "mods")) {
    std::error_code ec;
    std::string file = pathToUtf8(e.path().filename());
    if (e.is_directory(ec) || !lowerUtf8(file).ends_with(".jar")) continue;
    auto mod = readModMeta(e.path());
    if (mod && (isCrossplayMod(mod->id) || mod->env == "server")) continue;
    out.push_back(file);
  }
  return out;
}

Status ServerManager::writeClientPack(const std::function<bool(std::string_view)>& sink, const ServerConfig& c,
                                      const std::string& address) const {
  Json deps{{"minecraft", c.mcVersion}};
  if (c.type == "fabric") deps["fabric-loader"] = c.loaderVersion;
  if (c.type == "neoforge") deps["neoforge"] = c.loaderVersion;
  if (c.type == "forge") {
    std::string v = c.loaderVersion;
    // Forge versions carry the game version as a prefix, so "1.20.1-47.2.0" becomes "47.2.0".
    if (v.starts_with(c.mcVersion + "-")) v = v.substr(c.mcVersion.size() + 1);
    deps["forge"] = v;
  }
  Json index{{"dependencies", deps},
             {"files", Json::array()},
             {"formatVersion", 1},
             {"game", "minecraft"},
             {"name", c.name},
             {"summary", "Сборка для сервера «" + c.name + "» из Tavro Launcher"},
             {"versionId", "1"}};
  ZipStreamWriter zip(sink);
  if (auto st = zip.add("modrinth.index.json", index.dump(2)); !st) return st;
  // A mod that fails to store is only logged, but a failure on the index or on servers.dat aborts
  // the pack.
  if (c.type == "fabric" || c.type == "forge" || c.type == "neoforge")
    for (const auto& file : clientMods(c))
      if (auto st = zip.storeFile("overrides/mods/" + file, Dir(c.id) / "mods" / pathFromUtf8(file)); !st)
        logf("client pack: {}", st.error().text());  // that mod is left out
  // Without an address, no server list is added.
  if (!address.empty())
    if (auto st = zip.add("overrides/servers.dat", serversDat(c.name, address)); !st) return st;
  return zip.close();
}

Result<Instance> createPlayerInstance(App& app, const Context& ctx, Task* task, const ServerConfig& c) {
  if (!isJavaServer(c.type)) return Error("для Bedrock-сервера сборка не нужна — заходите из Minecraft на телефоне или Windows");
  bool modded = c.type == "fabric" || c.type == "forge" || c.type == "neoforge";
  Instance inst = newInstance(c.name, c.mcVersion, modded ? c.type : "vanilla", modded ? c.loaderVersion : "");
  inst.modpack = "Для сервера «" + c.name + "»";
  if (auto st = saveInstance(app, inst); !st) return st.error();
  // The instance is saved and installed before any mods are copied into its game folder.
  if (auto st = installInstance(app, ctx, task, inst); !st) return st.error();
  ServerManager& sm = serverManager(app);
  fs::path gameDir = instanceGameDir(app, inst);
  if (modded) {
    std::error_code ec;
    fs::create_directories(gameDir / "mods", ec);
    auto copied = sm.clientMods(c);
    for (const auto& file : copied)
      if (auto st = copyFile(sm.Dir(c.id) / "mods" / pathFromUtf8(file), gameDir / "mods" / pathFromUtf8(file)); !st)
        return st.error();
    // Only the server's content metadata entries for the copied files are merged into the
    // instance's metadata.
    ContentMetaMap serverMeta = loadContentMeta(sm.Dir(c.id));
    (void)editContentMeta(gameDir, [&](ContentMetaMap& meta) {
      for (const auto& file : copied)
        if (auto it = serverMeta.find("mods/" + file); it != serverMeta.end()) meta[it->first] = it->second;
      return true;
    });
  }
  // The default port 25565 is left out; port 25570 gives "localhost:25570".
  std::string address = c.port == 25565 ? "localhost" : "localhost:" + std::to_string(c.port);
  (void)writeFileAtomic(gameDir / "servers.dat", serversDat(c.name, address));
  return inst;
}

}  // namespace tavro
