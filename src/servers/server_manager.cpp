/*
 * Keeps each dedicated server as a folder servers/<id>, holding its JSON record and a files/
 * working folder. Create picks ports from what usedPorts collects over List, saves the record, and
 * then writes the first server.properties (and eula.txt for Java kinds). Get and Delete refuse ids
 * that could leave the servers folder. View starts from a record's defaults and overlays the
 * restart series under restartMu_, then the running process's state under its own mutex. The two
 * locks are taken one after the other, never together.
 */
#include "servers/server_manager.h"

#include <algorithm>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/time.h"
#include "core/utf8_path.h"
#include "servers/properties.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/names.h"
#include "util/text.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// The first free port from `start` in steps of 2: neighbouring ports are often taken by the
// same program's second socket (Bedrock's IPv6 port, a query port).
int freePort(int start, const std::set<int>& used) {
  // Steps by 2 from `start`: with 25565 and 25567 both used, the result is 25569.
  int port = start;
  while (used.count(port)) port += 2;
  return port;
}

}  // namespace

fs::path ServerManager::root() const { return app_.dataDir / "servers"; }
// The working folder is a child of the server's folder, and the record sits beside it, so Delete
// removes both at once.
fs::path ServerManager::Dir(const std::string& id) const { return root() / pathFromUtf8(id) / "files"; }
fs::path ServerManager::cfgPath(const std::string& id) const {
  return root() / pathFromUtf8(id) / "tavro-server.json";
}

std::vector<ServerConfig> ServerManager::List() const {
  std::vector<ServerConfig> out;
  for (const auto& entry : dirEntriesSorted(root())) {
    std::error_code ec;
    // Folders without a readable record whose JSON is an object, or whose record has an empty id,
    // are skipped silently.
    if (!entry.is_directory(ec)) continue;
    auto doc = readJSON(entry.path() / "tavro-server.json");
    if (!doc || !doc->is_object()) continue;
    ServerConfig c;
    fromJson(*doc, c);
    if (!c.id.empty()) out.push_back(std::move(c));
  }
  // Newest first. Records with the same `created` keep the sorted folder order because the sort is
  // stable.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.created > b.created; });
  return out;
}

Result<ServerConfig> ServerManager::Get(const std::string& id) const {
  const Error notFound("сервер не найден");
  // Refusing "/", "\" and "." keeps the id a single folder name under root(). The loaded record's
  // own id is not compared with the folder name.
  if (id.empty() || id.find_first_of("/\\.") != std::string::npos) return notFound;
  auto doc = readJSON(cfgPath(id));
  if (!doc || !doc->is_object()) return notFound;
  ServerConfig c;
  fromJson(*doc, c);
  return c;
}

Status ServerManager::Save(const ServerConfig& c) const { return writeJSON(cfgPath(c.id), toJson(c)); }

std::set<int> ServerManager::usedPorts() const {
  std::set<int> used;
  for (const auto& c : List()) {
    used.insert(c.port);
    // Reserves port + 1 for a Bedrock server, matching the server-portv6 that Create writes.
    if (c.type == "bedrock") used.insert(c.port + 1);
    if (c.bedrockPort > 0) used.insert(c.bedrockPort);
  }
  return used;
}

Result<ServerConfig> ServerManager::Create(const std::string& name, const std::string& type,
                                           const std::string& mcVersion, int memoryMB, bool eulaAccepted) {
  if (serverTypeTitle(type).empty()) return Error("неизвестный тип сервера");
  if (isJavaServer(type) && !eulaAccepted) return Error("нужно принять EULA Minecraft");
  // A blank name becomes the title and version, e.g. "Paper 1.21.1", trimmed.
  std::string given = trim(name).empty() ? std::string(trim(std::string(serverTypeTitle(type)) + " " + mcVersion)) : name;
  std::set<int> used = usedPorts();
  ServerConfig c;
  // Bedrock servers search upward from 19132 and all others from 25565. Stepping by 2 keeps a
  // Bedrock server's port + 1 free.
  c.port = freePort(type == "bedrock" ? 19132 : 25565, used);
  if (type == "crossplay") {
    // The game port is marked used first, so the crossplay Bedrock port, also searched from 19132,
    // can never coincide with it.
    used.insert(c.port);
    c.bedrockPort = freePort(19132, used);
  }
  // The slug alone could clash between servers with the same name; randID adds a random suffix.
  c.id = slugify(given) + "-" + randID(2);
  c.name = std::string(trim(given));
  c.type = type;
  c.mcVersion = mcVersion;
  c.memoryMB = memoryMB > 0 ? memoryMB : 2048;
  c.created = clock::unixNow();
  fs::path dir = Dir(c.id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fsError("mkdir", dir, ec);
  // The record is saved before the property files. Errors from writing the property files are
  // ignored, and the server is still returned.
  if (auto st = Save(c); !st) return st.error();
  fs::path props = dir / "server.properties";
  if (type == "bedrock") {
    (void)writeProperties(props,
                          {{"server-name", c.name},
                           {"server-port", std::to_string(c.port)},
                           {"server-portv6", std::to_string(c.port + 1)}},
                          PropMode::bedrock);
  } else {
    fs::path eula = dir / "eula.txt";
    // Permissions are only set when the atomic write reports success.
    if (writeFileAtomic(eula, "# Accepted in Tavro Launcher: " + app_.endpoints.eulaUrl + "\neula=true\n"))
      fs::permissions(eula, static_cast<fs::perms>(0644), fs::perm_options::replace, ec);
    (void)writeProperties(
        props, {{"enable-command-block", "true"}, {"server-port", std::to_string(c.port)}, {"motd", c.name}},
        PropMode::java);
  }
  return c;
}

Status ServerManager::Delete(const std::string& id) {
  if (AnyRunningID(id)) return Error("сначала остановите сервер");
  // Get validates the id before remove_all, so only a real server folder under root() is removed.
  if (auto c = Get(id); !c) return c.error();
  std::error_code ec;
  fs::remove_all(root() / pathFromUtf8(id), ec);
  if (ec) return fsError("remove", root() / pathFromUtf8(id), ec);
  return {};
}

Json ServerManager::View(const ServerConfig& c) const {
  Json v = {{"id", c.id},
            {"name", c.name},
            {"type", c.type},
            {"typeTitle", serverTypeTitle(c.type)},
            {"mcVersion", c.mcVersion},
            {"loaderVersion", c.loaderVersion},
            {"memoryMB", c.memoryMB},
            {"port", c.port},
            {"bedrockPort", c.bedrockPort},
            {"installed", c.installed},
            {"status", "stopped"},
            {"players", Json::array()},
            {"internet", c.internet},
            {"net", internet.state ? internet.state(c.id) : Json{{"state", "off"}}},
            {"hydraulicNote", c.hydraulicNote},
            {"autoRestart", c.autoRestart},
            {"restarts", 0},
            {"keepBackups", keptBackups(c)}};
  {
    // This scope releases restartMu_ before the process's mutex is taken below.
    std::lock_guard lk(restartMu_);
    if (auto it = restarts_.find(c.id); it != restarts_.end()) {
      v["restarts"] = it->second.restarts;
      if (!it->second.note.empty()) v["restartNote"] = it->second.note;
    }
  }
  if (auto p = proc(c.id)) {
    std::lock_guard lk(p->mu);
    v["status"] = p->status;
    v["players"] = p->players;  // a sorted set
    v["started"] = rfc3339(p->started);
  }
  return v;
}

}  // namespace tavro
