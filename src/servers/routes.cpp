/*
 * Registers the HTTP routes for dedicated servers and maps each to ServerManager. These cover
 * listing, creating, patching and deleting servers, plus one POST /api/servers/{id}/{action}
 * dispatcher for starting, stopping, console lines, uploads, properties, player lists and the
 * rest, and streamed downloads built on the fly. Long work such as installing, starting or
 * reinstalling runs through app.tasks.Run, and the response carries only the task id for the
 * client to follow. Handlers capture App and ServerManager by reference, so both must outlive the
 * router, while each task gets its own copy of the ServerConfig.
 */
#include "servers/routes.h"

#include <charconv>
#include <thread>

#include "api/lan.h"
#include "api/router.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "game/versions.h"
#include "instances/instance.h"
#include "instances/content.h"
#include "platform/platform.h"
#include "remote/http_client.h"
#include "servers/backups.h"
#include "servers/crossplay.h"
#include "servers/properties.h"
#include "servers/server_manager.h"
#include "servers/storm.h"
#include "servers/worlds.h"
#include "tasks/log_buffer.h"
#include "tasks/task.h"
#include "util/ids.h"
#include "util/names.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/uploads.h"

namespace tavro::servers {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives the server time to apply a console command to its list files before the players view is
// read again.
constexpr auto kPlayerActionPause = 400ms;

// Missing body fields keep their defaults. Only Bedrock may omit the version, and any given
// version is checked before the server is created. The install runs as a task, so the response
// returns the new server's view and task id at once.
Result<Json> create(App& app, ServerManager& sm, api::Request& req) {
  auto body = api::readBody(req);
  if (!body) return body.error();
  std::string name, type, mcVersion;
  int memoryMB = 0;
  bool eula = false;
  jget(*body, "name", name);
  jget(*body, "type", type);
  jget(*body, "mcVersion", mcVersion);
  jget(*body, "memoryMB", memoryMB);
  jget(*body, "eula", eula);
  if (type != "bedrock" && mcVersion.empty()) return Error("выберите версию");
  // The version becomes part of download addresses and file names.
  if (!mcVersion.empty())
    if (auto st = checkVersionId(mcVersion); !st) return st.error();
  auto c = sm.Create(name, type, mcVersion, memoryMB, eula);
  if (!c) return c.error();
  bool bedrock = false;
  // The crossplay flag is acted on only for fabric and neoforge servers; for other types it is
  // ignored.
  if (jget(*body, "bedrock", bedrock) && bedrock && (c->type == "fabric" || c->type == "neoforge"))
    if (auto st = sm.enableBedrock(*c); !st) return st.error();
  auto task = app.tasks.Run("Установка сервера «" + c->name + "»", [&sm, c = *c](const Context& ctx, Task& t) mutable {
    return sm.Install(ctx, &t, c);
  });
  return Json{{"server", sm.View(*c)}, {"taskId", task->ID()}};
}

// Adds data not kept in the config: LAN addresses, virtual addresses when that callback is set
// (otherwise an empty array), a fixed clientMods of 0, and the server folder as UTF-8.
Result<Json> detail(ServerManager& sm, api::Request& req) {
  auto c = sm.Get(req.param("id"));
  if (!c) return c.error();
  Json v = sm.View(*c);
  v["addresses"] = api::lanAddresses();
  v["virtual"] = sm.internet.virtualAddresses ? sm.internet.virtualAddresses() : Json::array();
  v["clientMods"] = 0;           // client packs come with the worlds and packs page
  v["dir"] = pathToUtf8(sm.Dir(c->id));
  return v;
}

// Each field is applied only when present and in range; anything else is silently ignored. An
// unreadable body counts as an empty object. The view is built before saving and returned only if
// the save succeeds.
Result<Json> patch(ServerManager& sm, api::Request& req) {
  auto c = sm.Get(req.param("id"));
  if (!c) return c.error();
  auto body = api::readBody(req);
  Json b = body && body->is_object() ? *body : Json::object();
  int bedrockPort = 0, memoryMB = 0, port = 0;
  std::string name;
  if (c->type == "crossplay" && jget(b, "bedrockPort", bedrockPort) && bedrockPort >= 1 && bedrockPort <= 65535) {
    c->bedrockPort = bedrockPort;
    patchGeyserConfig(sm.Dir(c->id), bedrockPort);
  }
  if (jget(b, "name", name) && !trim(name).empty()) c->name = std::string(trim(name));
  if (jget(b, "memoryMB", memoryMB) && memoryMB >= 512) c->memoryMB = memoryMB;
  patchRecoverySettings(b, *c);
  // A port change is also written to server.properties, and the write result is ignored. A Bedrock
  // server also gets the next port for IPv6; for example, 19132 gives 19133.
  if (jget(b, "port", port) && port >= 1 && port <= 65535 && port != c->port) {
    c->port = port;
    Properties set = {{"server-port", std::to_string(port)}};
    if (c->type == "bedrock") set["server-portv6"] = std::to_string(port + 1);
    (void)writeProperties(sm.Dir(c->id) / "server.properties", set, propMode(*c));
  }
  Json view = sm.View(*c);
  if (auto st = sm.Save(*c); !st) return st.error();
  return view;
}

Result<Json> taskAnswer(const std::shared_ptr<Task>& t) { return Json{{"taskId", t->ID()}}; }

// The world archive is staged in a folder of its own under cache/uploads and removed with it
// when the request ends, whatever happens.
Result<Json> uploadWorld(App& app, ServerManager& sm, api::Request& req, const ServerConfig& c) {
  // A random folder name keeps concurrent uploads from sharing a staging folder.
  const fs::path folder = app.dataDir / "cache" / "uploads" / randID(3);
  // The destructor runs on every return path, and removal errors are ignored.
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{folder};
  auto staged = saveUploads(req.ctx, req.uploadForm(), folder);
  if (!staged || staged->paths().empty()) return Error("файл не получен");
  if (auto st = staged->commit(); !st) return Error("файл не получен");
  // This is checked only after the upload has been received, so a refused upload is still staged
  // and then removed by Cleanup.
  if (sm.AnyRunningID(c.id)) return Error("остановите сервер перед загрузкой мира");
  // Only the first uploaded file is imported.
  const fs::path file = staged->paths().front();
  auto world = sm.importWorld(c, file, pathToUtf8(file.filename()));
  if (!world) return world.error();
  return Json{{"world", *world}};
}

// Looks up the server, then dispatches on the action name. An unknown name falls through to an
// error at the end.
Result<Json> action(App& app, ServerManager& sm, api::Request& req) {
  auto c = sm.Get(req.param("id"));
  if (!c) return c.error();
  const std::string act = req.param("action");
  const std::string& id = c->id;
  // Read only by the actions that take a JSON body: an upload's body is its files.
  auto readJSONBody = [&req](Result<Json>& body) {
    body = api::readBody(req);
    return body && body->is_object() ? *body : Json::object();
  };
  Result<Json> body = Json();

  if (act == "start") {
    // The auto-restart counter is reset before a manual start.
    sm.resetAutoRestart(id);
    return taskAnswer(app.tasks.Run("Запуск сервера «" + c->name + "»",
                                    [&sm, id](const Context& ctx, Task& t) { return sm.Start(ctx, &t, id); }));
  }
  if (act == "stop") {
    sm.Stop(id, false);
    return Json();
  }
  if (act == "kill") {
    sm.Kill(id);
    return Json();
  }
  // Both steps run inside one task, so the start follows the stop.
  if (act == "restart")
    return taskAnswer(app.tasks.Run("Перезапуск «" + c->name + "»", [&sm, id](const Context& ctx, Task& t) {
      sm.Stop(id, true);
      return sm.Start(ctx, &t, id);
    }));
  if (act == "command") {
    Json b = readJSONBody(body);
    std::string line;
    jget(b, "line", line);
    // The line is passed on as given, even when empty.
    if (auto st = sm.Command(id, line); !st) return st.error();
    return Json();
  }
  if (act == "open") {
    if (auto st = platform::openFolder(sm.Dir(id)); !st) return st.error();
    return Json();
  }
  // Refused while the server runs. Otherwise the task backs up, marks the config as not installed
  // and saves that before installing.
  if (act == "reinstall") {
    if (sm.AnyRunningID(id)) return Error("сначала остановите сервер");
    return taskAnswer(app.tasks.Run("Обновление сервера «" + c->name + "»",
                                    [&sm, c = *c](const Context& ctx, Task& t) mutable -> Status {
                                      if (auto st = sm.backupBeforeChange(ctx, &t, c.id); !st) return st;
                                      // Saved at once: a reinstall that fails is tried again at the next start.
                                      c.installed = false;
                                      if (auto st = sm.Save(c); !st) return st;
                                      return sm.Install(ctx, &t, c);
                                    }));
  }
  if (act == "properties") {
    Json b = readJSONBody(body);
    if (!body) return body.error();
    Properties values;
    // Non-string values are stored as their JSON text, so true becomes "true" and 25565 becomes
    // "25565".
    for (const auto& [key, value] : b.items()) values[key] = value.is_string() ? value.get<std::string>() : value.dump();
    if (auto st = writeProperties(sm.Dir(id) / "server.properties", values, propMode(*c)); !st) return st.error();
    return Json();
  }
  // The kind is limited to the two content folders before any file is touched.
  if (act == "files-delete" || act == "files-toggle") {
    Json b = readJSONBody(body);
    std::string kind, file;
    jget(b, "kind", kind);
    jget(b, "file", file);
    if (kind != "plugins" && kind != "mods") return Error("неизвестная папка");
    auto st = act == "files-delete" ? deleteContent(sm.Dir(id), kind, file) : toggleContent(sm.Dir(id), kind, file);
    if (!st) return st.error();
    return Json();
  }
  // The folder kind comes from the query string because an upload's body holds files. World
  // uploads go to uploadWorld. Plugins and mods are staged straight into the server folder,
  // committed, and their paths returned.
  if (act == "upload") {
    std::string kind = req.queryValue("kind");
    if (kind == "world") return uploadWorld(app, sm, req, *c);
    if (kind != "plugins" && kind != "mods") return Error("неизвестная папка");
    auto staged = saveUploads(req.ctx, req.uploadForm(), sm.Dir(id) / pathFromUtf8(kind));
    if (!staged) return staged.error();
    if (auto st = staged->commit(); !st) return st.error();
    Json paths = Json::array();
    for (const auto& path : staged->paths()) paths.push_back(pathToUtf8(path));
    return paths;
  }
  if (act == "players") {
    Json b = readJSONBody(body);
    std::string what, name, reason;
    jget(b, "action", what);
    jget(b, "name", name);
    jget(b, "reason", reason);
    // Missing fields stay empty, and PlayerAction rejects an empty name.
    auto command = sm.PlayerAction(req.ctx, *c, what, name, reason);
    if (!command) return command.error();
    // The server changes its lists once it has read the command.
    (void)req.ctx.sleepFor(kPlayerActionPause);
    Json info = sm.PlayersInfo(*c);
    info["command"] = *command;
    return info;
  }
  if (act == "whitelist") {
    Json b = readJSONBody(body);
    bool enabled = false;
    jget(b, "enabled", enabled);
    // Returns the refreshed players view so the switch and lists show the new state.
    if (auto st = sm.SetWhitelist(*c, enabled); !st) return st.error();
    return sm.PlayersInfo(*c);
  }
  if (act == "player-instance")
    return taskAnswer(app.tasks.Run("Сборка для игры на «" + c->name + "»", [&app, c = *c](const Context& ctx, Task& t) -> Status {
      auto inst = createPlayerInstance(app, ctx, &t, c);
      if (!inst) return inst.error();
      // The task result gives the new instance id and a note for the user.
      t.SetResult(Json{{"instance", inst->id},
                       {"note", "Сборка «" + inst->name + "» готова — сервер уже есть в списке «Сетевая игра»"}});
      return {};
    }));
  if (act == "bedrock") {
    // Refused when a Bedrock port is already set. Otherwise enableBedrock runs before the task
    // starts, and the task gets the config as it stands afterwards.
    if (c->bedrockPort > 0) return Error("вход с Bedrock уже включён");
    if (auto st = sm.enableBedrock(*c); !st) return st.error();
    return taskAnswer(app.tasks.Run("Вход с Bedrock для «" + c->name + "»", [&sm, c = *c](const Context& ctx, Task& t) mutable -> Status {
      if (auto st = sm.backupBeforeChange(ctx, &t, c.id); !st) return st;
      if (auto st = sm.installModdedGeyser(ctx, &t, c); !st) return st;
      return sm.Save(c);
    }));
  }
  if (act == "storm") {
    Json b = readJSONBody(body);
    std::string what, player;
    jget(b, "action", what);
    jget(b, "player", player);
    // Installing or removing the pack changes the world: it is backed up first.
    if ((what == "install" || what == "uninstall") && sm.StormInfo(*c)["supported"].get<bool>())
      if (auto st = sm.backupBeforeChange(req.ctx, nullptr, id); !st) return st.error();
    // StormInfo is asked again after the action so the answer reflects the new state.
    auto message = sm.StormAction(*c, what, player);
    if (!message) return message.error();
    return Json{{"message", *message}, {"info", sm.StormInfo(*c)}};
  }
  if (act == "internet") {
    Json b = readJSONBody(body);
    bool enabled = false;
    jget(b, "enabled", enabled);
    // The flag is saved first, even when no tunnel can be opened.
    c->internet = enabled;
    if (auto st = sm.Save(*c); !st) return st.error();
    auto& net = sm.internet;
    // Without a state callback, the answer is always "off".
    if (!net.state) return Json{{"state", "off"}};
    // Only a running server opens or closes its tunnel now. A stopped one just reports the current
    // state.
    if (sm.AnyRunningID(id)) {
      if (enabled) return net.open(id);
      net.close(id);
    }
    return net.state(id);
  }
  return Error("неизвестное действие");
}

Json consoleLog(ServerManager& sm, api::Request& req) {
  // Anything that is not a whole decimal number reads from the start.
  std::string q = req.queryValue("since");
  int64_t since = 0;
  // from_chars accepts a leading minus for int64, so "-5" parses. A value like "12a" fails the end
  // check and reads from 0.
  if (auto [end, ec] = std::from_chars(q.data(), q.data() + q.size(), since); ec != std::errc() || end != q.data() + q.size())
    since = 0;
  // The log buffer is looked up by the raw id, with no check that the server exists.
  auto chunk = sm.logBuf(req.param("id"))->Since(since);
  return Json{{"lines", chunk.lines}, {"next", chunk.next}};
}

}  // namespace

void registerRoutes(api::Router& r, App& app, ServerManager& sm) {
  r.handleJSON("GET /api/servers", [&sm](api::Request&) -> Result<Json> {
    Json list = Json::array();
    for (const auto& c : sm.List()) list.push_back(sm.View(c));
    return list;
  });
  r.handleJSON("GET /api/server-versions", [&sm](api::Request& req) -> Result<Json> {
    std::string type = req.queryValue("type");
    // The type is required because version lists differ per server type.
    if (type.empty()) return Error("неизвестный тип сервера");
    auto list = sm.serverVersions(req.ctx, type);
    if (!list) return list.error();
    return Json(*list);
  });
  r.handleJSON("POST /api/servers", [&app, &sm](api::Request& req) { return create(app, sm, req); });
  r.handleJSON("GET /api/servers/{id}", [&sm](api::Request& req) { return detail(sm, req); });
  r.handleJSON("PATCH /api/servers/{id}", [&sm](api::Request& req) { return patch(sm, req); });
  r.handleJSON("DELETE /api/servers/{id}", [&sm](api::Request& req) -> Result<Json> {
    if (auto st = sm.Delete(req.param("id")); !st) return st.error();
    return Json();
  });
  // All POST actions share this one route, and `action` picks the handler by name.
  r.handleJSON("POST /api/servers/{id}/{action}", [&app, &sm](api::Request& req) { return action(app, sm, req); });
  r.handleJSON("GET /api/servers/{id}/storm", [&sm](api::Request& req) -> Result<Json> {
    auto c = sm.Get(req.param("id"));
    if (!c) return c.error();
    return sm.StormInfo(*c);
  });
  // An unsupported version is answered with 400 before any zip header is set. Otherwise the zip is
  // written while streaming, and write errors are only logged.
  r.handleRaw("GET /api/storm-pack", [](api::Request& req, api::Response& res) {
    std::string mc(trim(req.queryValue("mc")));
    if (mc.empty()) mc = kStormDefaultVersion;
    // An empty or missing mc value falls back to kStormDefaultVersion before the check.
    if (auto st = stormSupported(mc); !st) {
      api::sendErr(res, 400, st.error());
      return;
    }
    res.contentType = "application/zip";
    res.setHeader("Content-Disposition", "attachment; filename=\"tavro_storm-" + sanitizeName(mc) + ".zip\"");
    res.stream = [mc](const api::DataSink& sink) {
      auto st = writeStormZip([&](std::string_view bytes) { return sink(bytes.data(), bytes.size()); }, mc);
      if (!st) logf("storm pack: {}", st.error().text());
      return st.ok();
    };
  });
  // A missing server is answered with 404. The download name is given twice: plainly, and as
  // escaped UTF-8 for clients that read filename*.
  r.handleRaw("GET /api/servers/{id}/client-pack", [&sm](api::Request& req, api::Response& res) {
    auto c = sm.Get(req.param("id"));
    if (!c) {
      api::sendErr(res, 404, c.error());
      return;
    }
    res.contentType = "application/x-modrinth-modpack+zip";
    res.setHeader("Content-Disposition", "attachment; filename=\"tavro-pack.mrpack\"; filename*=UTF-8''" +
                                             escapePathSegment(sanitizeName(c->name) + ".mrpack"));
    res.stream = [&sm, c = *c, addr = req.queryValue("addr")](const api::DataSink& sink) {
      bool whole = true;
      // `whole` holds the latest sink result. The stream reports success only when the pack was
      // written and that last write was accepted.
      auto st = sm.writeClientPack([&](std::string_view bytes) { return whole = sink(bytes.data(), bytes.size()); }, c, addr);
      if (!st) logf("client pack: {}", st.error().text());
      return st.ok() && whole;
    };
  });
  registerBackupRoutes(r, app, sm);
  r.handleJSON("GET /api/servers/{id}/players", [&sm](api::Request& req) -> Result<Json> {
    auto c = sm.Get(req.param("id"));
    if (!c) return c.error();
    return sm.PlayersInfo(*c);
  });
  r.handleJSON("GET /api/servers/{id}/log", [&sm](api::Request& req) -> Result<Json> { return consoleLog(sm, req); });
  // Values are decoded in the server's own mode, so Java escapes are resolved only for Java
  // servers.
  r.handleJSON("GET /api/servers/{id}/properties", [&sm](api::Request& req) -> Result<Json> {
    auto c = sm.Get(req.param("id"));
    if (!c) return c.error();
    Json out = Json::object();
    for (const auto& [k, v] : readProperties(sm.Dir(c->id) / "server.properties", propMode(*c))) out[k] = v;
    return out;
  });
  r.handleJSON("GET /api/servers/{id}/files", [&sm](api::Request& req) -> Result<Json> {
    auto c = sm.Get(req.param("id"));
    if (!c) return c.error();
    std::string kind = req.queryValue("kind");
    // Worlds are listed separately. Only the two content folders are accepted for plain file
    // lists.
    if (kind == "worlds") return sm.worlds(*c);
    if (kind != "plugins" && kind != "mods") return Error("неизвестная папка");
    auto files = listContent(sm.Dir(c->id), kind);
    if (!files) return files.error();
    Json out = Json::array();
    for (const auto& f : *files) out.push_back(toJson(f));
    return out;
  });
}

}  // namespace tavro::servers
