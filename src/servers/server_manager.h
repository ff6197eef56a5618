#pragma once
// Dedicated servers: the records under servers/, their installation, and their processes
// with console logs, status and players online.
//
// Locks: mu_ guards only the process table and is taken before a process's own mutex, never
// while holding one. The console reader holds its process's mutex while it handles a line,
// so whatever a line triggers that writes to the console runs on a worker of its own.
// Threads: per running server a console reader and an exit waiter, plus a stop watcher per
// stop request and short kick workers, all in workers_, joined before the manager goes.
#include <chrono>
#include <functional>
#include <future>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "core/named_locks.h"
#include "core/thread_group.h"
#include "core/ttl_cache.h"
#include "servers/backups.h"
#include "servers/server_config.h"
#include "servers/server_proc.h"

namespace tavro {

struct App;
class Task;
class LogBuffer;

// Opening servers to the internet belongs to the network module, which sits above this one
// and fills these in when it is composed. Unset, every server reads "off".
struct InternetHooks {
  std::function<Json(const std::string& id)> state;  // the server's status view
  std::function<Json(const std::string& id)> open;   // opens the ports; the status view
  std::function<void(const std::string& id)> close;
  std::function<Json()> virtualAddresses;
};

class ServerManager {
 public:
  explicit ServerManager(App& app) : app_(app) {}
  // Ends every server process this manager started and waits for its threads.
  ~ServerManager();
  ServerManager(const ServerManager&) = delete;
  ServerManager& operator=(const ServerManager&) = delete;

  std::filesystem::path root() const;
  std::filesystem::path Dir(const std::string& id) const;  // the working folder, files/
  std::filesystem::path cfgPath(const std::string& id) const;

  // Every readable record, newest first.
  std::vector<ServerConfig> List() const;
  // "сервер не найден" also for ids that are empty or hold a slash, backslash or dot.
  Result<ServerConfig> Get(const std::string& id) const;
  Status Save(const ServerConfig& c) const;
  // Game ports of every server, a Bedrock server's IPv6 port (port + 1) and Bedrock ports.
  std::set<int> usedPorts() const;
  // Records a new server with free ports (stepping by 2) and its first files.
  Result<ServerConfig> Create(const std::string& name, const std::string& type, const std::string& mcVersion,
                              int memoryMB, bool eulaAccepted);
  // Removes the server's folder; refused while it runs.
  Status Delete(const std::string& id);
  // What the web client shows of a server, with its process's status and players.
  Json View(const ServerConfig& c) const;

  // Versions offered for a server kind, kept 20 minutes per kind.
  Result<std::vector<std::string>> serverVersions(const Context& ctx, const std::string& type);

  // Puts the server software into the working folder and fills command, loaderVersion and
  // installed; saves the record at the end of a successful run.
  Status Install(const Context& ctx, Task* task, ServerConfig& c);

  // Gives a Fabric or NeoForge server a free Bedrock port and saves the record.
  Status enableBedrock(ServerConfig& c) const;
  // The newest Geyser and Floodgate plugins (an older copy stays when the download service
  // cannot be reached) and ViaVersion, for the crossplay kind.
  Status installCrossplayPlugins(const Context& ctx, Task* task, const ServerConfig& c);
  // Geyser and Floodgate mods (and Fabric API on Fabric) from Modrinth, and Hydraulic when it
  // fits the game version; leaves `hydraulicNote` for the caller to save.
  Status installModdedGeyser(const Context& ctx, Task* task, ServerConfig& c);

  InternetHooks internet;

  std::shared_ptr<ServerProc> proc(const std::string& id) const;
  std::shared_ptr<LogBuffer> logBuf(const std::string& id);
  bool AnyRunning() const;
  bool AnyRunningID(const std::string& id) const;

  // Installs first when needed, starts the process and returns once it runs.
  Status Start(const Context& ctx, Task* task, const std::string& id);
  // Sends one console line (a leading "/" removed).
  Status Command(const std::string& id, const std::string& line);
  // Asks the server to stop; it is killed when it has not ended after 40 seconds.
  void Stop(const std::string& id, bool wait);
  void Kill(const std::string& id);
  // Stops every server side by side and returns when all have ended.
  void StopAll();

  // The players tab: who is online, banned, an operator or on the whitelist, the whitelist
  // switch and online mode.
  Json PlayersInfo(const ServerConfig& c) const;
  // Bans, kicks, ops and whitelist edits: console commands while the server runs (the
  // command's text is returned), edits of the server's own list files while it is stopped
  // (an empty text is returned).
  Result<std::string> PlayerAction(const Context& ctx, const ServerConfig& c, const std::string& action,
                                   const std::string& name, const std::string& reason);
  Status SetWhitelist(const ServerConfig& c, bool enabled);

  // The server's worlds ({name, active}), the active one first, then by name.
  Json worlds(const ServerConfig& c) const;
  // Unpacks a world archive next to the others under a free name and makes it the active
  // world; returns that name.
  Result<std::string> importWorld(const ServerConfig& c, const std::filesystem::path& archive,
                                  const std::string& fileName);
  // World backups, servers/<id>/backups/<UTC time>.zip, newest first.
  std::vector<BackupInfo> backups(const std::string& id) const;
  // Zips the active world (with a Java world's _nether and _the_end) into a new backup and
  // removes the oldest beyond the server's limit; returns the new name. A running server
  // stops saving for the copy (save-off, save-all flush, save-on, each answered first).
  Result<std::string> Backup(const Context& ctx, Task* task, const std::string& id);
  // A backup before the server software or the world is changed; nothing when there is no
  // world yet. Its error stops the change.
  Status backupBeforeChange(const Context& ctx, Task* task, const std::string& id);
  // Only while stopped: backs up the current world, then puts the named backup in its place.
  // `name` must be one of backups(id).
  Status Restore(const Context& ctx, Task* task, const std::string& id, const std::string& name);
  Status DeleteBackup(const std::string& id, const std::string& name);

  // Forgets the crashes counted for automatic restarts and drops a restart that is waiting:
  // what the user does with the server comes first.
  void resetAutoRestart(const std::string& id);
  // A crashed server waits to be started again: the launcher must not quit for being idle.
  bool restartWaiting() const;

  // The file names in the server's mods/ that players need too.
  std::vector<std::string> clientMods(const ServerConfig& c) const;
  // The .mrpack for friends, written front to back into `sink`; with an address it carries
  // the server in its server list.
  Status writeClientPack(const std::function<bool(std::string_view)>& sink, const ServerConfig& c,
                         const std::string& address) const;

  // The active world: the working folder's "level-name", or "world" when that is empty or
  // could point anywhere else (a slash, backslash, colon or "..").
  std::filesystem::path stormWorldDir(const ServerConfig& c) const;
  std::filesystem::path stormPath(const ServerConfig& c) const;
  // {supported, installed, running} and either `bedrock` or the `reason` it is unsupported.
  Json StormInfo(const ServerConfig& c) const;
  // install, uninstall, spawn, remove, grief_on, grief_off; the message to show.
  Result<std::string> StormAction(const ServerConfig& c, const std::string& action, const std::string& player);

 private:
  void readConsole(const std::string& id, std::shared_ptr<ServerProc> p);
  void waitExit(const std::string& id, std::shared_ptr<ServerProc> p, std::shared_future<void> drained);
  void watchStop(std::shared_ptr<ServerProc> p);
  // After the first start that created Geyser's configuration: patch it and restart once.
  void finishGeyserSetup(const std::string& id);
  // A server that crashed with automatic restarts on is started again after a wait, unless
  // it crashed three times within 10 minutes.
  void afterCrash(const std::string& id);
  Result<std::string> backupHeld(const Context& ctx, Task* task, const ServerConfig& c);

  App& app_;
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<ServerProc>> running_;
  std::mutex logsMu_;
  std::map<std::string, std::shared_ptr<LogBuffer>> logs_;
  TtlCache<std::string, std::vector<std::string>> versions_{std::chrono::minutes(20)};
  NamedLocks backupLocks_;  // one backup or restore per server at a time
  // Crashes of the last 10 minutes per server, the restarts of the current series and a
  // generation that a waiting restart must still find to go ahead.
  struct RestartSeries {
    std::vector<clock::TimePoint> crashes;
    int restarts = 0;
    uint64_t generation = 0;
    bool waiting = false;  // a restart sleeps on its wait
    std::string note;  // why the server was left down
  };
  mutable std::mutex restartMu_;
  std::map<std::string, RestartSeries> restarts_;
  Context life_ = Context::background().withCancel();  // cancelled when the manager goes
  ThreadGroup workers_;  // last member: its threads end before the rest goes away
};

// "21.1.77" → "1.21.1", "26.1.2.5" → "26.1.2"; empty for what is no NeoForge version.
std::string neoforgeToMC(const std::string& version);

// The start command a Forge or NeoForge installer left in `dir`: the argument file of
// `version` when one exists, else the first argument file, else a forge-/neoforge- jar.
Result<std::vector<std::string>> detectForgeServerCmd(const std::filesystem::path& dir, const std::string& version = "");
// Server software is a program about to be run: the file must have the digest its publisher
// gave (SHA-256, or MD5 where that is all there is), else it is removed and this fails.
Status checkDigest(const Context& ctx, const std::filesystem::path& file, const std::string& want, bool md5);
// Adds to the existing server.properties the keys of the new one that it lacks.
void mergeBedrockProps(const std::filesystem::path& fresh, const std::filesystem::path& existing);

}  // namespace tavro
