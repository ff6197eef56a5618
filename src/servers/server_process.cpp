// Server processes: start, console reading, commands, stop and kill.
#include <fmt/core.h>

#include <algorithm>
#include <future>

#include "app/app.h"
#include "app/settings.h"
#include "core/json_impl.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "game/java_for_version.h"
#include "instances/launch.h"
#include "java/discovery.h"
#include "platform/process.h"
#include "servers/crossplay.h"
#include "servers/players.h"
#include "servers/server_manager.h"
#include "tasks/log_buffer.h"
#include "tasks/task.h"
#include "util/files.h"
#include "util/text.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Passed to every LogBuffer that logBuf creates.
constexpr size_t kConsoleLines = 3000;
constexpr auto kStopPoll = 500ms;
// With a poll of 500ms, watchStop checks up to 80 times before it kills the process.
constexpr auto kStopLimit = 40s;

}  // namespace

ServerManager::~ServerManager() {
  // Cancelling first makes waiting watchers and late Start calls see the manager as done before
  // the remaining processes are killed.
  life_.cancel();
  std::lock_guard lk(mu_);
  for (auto& [id, p] : running_)
    if (p->cmd) p->cmd->kill();
}

std::shared_ptr<ServerProc> ServerManager::proc(const std::string& id) const {
  std::lock_guard lk(mu_);
  auto it = running_.find(id);
  return it == running_.end() ? nullptr : it->second;
}

// The buffer outlives each process record, so a restart keeps appending to the same console
// history.
std::shared_ptr<LogBuffer> ServerManager::logBuf(const std::string& id) {
  std::lock_guard lk(logsMu_);
  auto& buf = logs_[id];
  if (!buf) buf = std::make_shared<LogBuffer>(kConsoleLines);
  return buf;
}

bool ServerManager::AnyRunning() const {
  std::lock_guard lk(mu_);
  return std::any_of(running_.begin(), running_.end(), [](const auto& e) {
    // The manager mutex is taken before each record's mutex; Start takes them in the same order.
    std::lock_guard plk(e.second->mu);
    return e.second->runningLocked();
  });
}

bool ServerManager::AnyRunningID(const std::string& id) const {
  auto p = proc(id);
  if (!p) return false;
  std::lock_guard lk(p->mu);
  return p->runningLocked();
}

Status ServerManager::Start(const Context& ctx, Task* task, const std::string& id) {
  auto c = Get(id);
  if (!c) return c.error();
  // This check is made without holding the lock, so it is repeated under mu_ below.
  if (AnyRunningID(id)) return Error("сервер уже запущен");
  if (!c->installed || !c->command || c->command->empty())
    if (auto st = Install(ctx, task, *c); !st) return st;

  platform::ProcessOptions opts;
  fs::path dir = Dir(id);
  // Geyser writes its configuration on its first run; that start is finished once it runs.
  bool geyserFinish = c->bedrockPort > 0 && !patchGeyserConfig(dir, c->bedrockPort);
  if (c->type == "bedrock") {
    // A Bedrock server runs only the first word of its command, resolved inside the server folder,
    // with no arguments.
    opts.argv = {pathToUtf8(dir / pathFromUtf8(c->command->front()))};
  } else {
    std::string javaPath = getSettings(app_).javaPath;
    fs::path home = pathFromUtf8(javaPath);
    // An empty Java path setting means a runtime is chosen for the game version.
    if (javaPath.empty()) {
      auto found = javaForVersion(app_, ctx, task, c->mcVersion);
      if (!found) return found.error();
      home = *found;
    }
    // The initial heap is capped at 1024 MB: 4096 gives -Xmx4096M -Xms1024M, and 512 gives 512 for
    // both.
    opts.argv = {pathToUtf8(javaBin(home, true)), fmt::format("-Xmx{}M", c->memoryMB),
                 fmt::format("-Xms{}M", std::min(c->memoryMB, 1024))};
    opts.argv.insert(opts.argv.end(), c->command->begin(), c->command->end());
    opts.argv.push_back("nogui");
  }
  opts.workDir = dir;

  auto log = logBuf(id);
  log->Add(fmt::format("[Tavro] Запускаю сервер «{}» ({} {}), порт {}", c->name, serverTypeTitle(c->type),
                       c->mcVersion, c->port));
  if (task) task->Msg("Запускаю сервер");
  // The process starts before mu_ is taken, so each check that refuses it below has to kill it.
  auto started = platform::ChildProcess::start(opts);
  if (!started) return wrap(started.error(), "не удалось запустить сервер");

  auto p = std::make_shared<ServerProc>();
  p->cmd = std::move(*started);
  p->log = log;
  p->bedrock = c->type == "bedrock";
  p->geyserFinish = geyserFinish;
  p->started = clock::now();
  {
    std::lock_guard lk(mu_);
    // A restart that was waiting may get here while the manager goes away.
    if (life_.done()) {
      p->cmd->kill();
      return Error("сервер не запущен");
    }
    // Two starts may have passed the check above side by side; the first one to get here wins.
    if (auto it = running_.find(id); it != running_.end()) {
      std::lock_guard plk(it->second->mu);
      if (it->second->runningLocked()) {
        p->cmd->kill();
        return Error("сервер уже запущен");
      }
    }
    // This replaces a record that has ended; its readers and waiters still hold their own shared
    // pointers.
    running_[id] = p;
  }
  // Set once the reader has pumped every line, so waitExit can let the last output land before the
  // closing line.
  auto drained = std::make_shared<std::promise<void>>();
  workers_.spawn([this, id, p, drained] {
    readConsole(id, p);
    drained->set_value();
  });
  workers_.spawn([this, id, p, done = drained->get_future().share()] { waitExit(id, p, done); });
  // Opening to the internet runs only when the hook is set.
  if (c->internet && internet.open) workers_.spawn([this, id] { internet.open(id); });
  return {};
}

void ServerManager::readConsole(const std::string& id, std::shared_ptr<ServerProc> p) {
  pumpLines(*p->cmd, [&](std::string&& raw) {
    std::string line = replaceInvalidUtf8(std::move(raw));
    ConsoleEffects fx;
    {
      std::lock_guard lk(p->mu);
      // Only the record update happens under p->mu; logging and spawning follow after the lock is
      // released.
      fx = applyConsoleLine(*p, line);
    }
    p->log->Add(std::move(line));
    if (fx.finishGeyser) workers_.spawn([this, id] { finishGeyserSetup(id); });
    if (!p->bedrock) return;
    for (const auto& name : fx.joined) {
      // The ban check is made only for Bedrock servers, once for each join line.
      if (!bedrockBanned(app_, id, name)) continue;
      // Command takes the process mutex; this reader must never wait for it per line.
      workers_.spawn([this, id, name] { (void)Command(id, bedrockBanKick(name, "")); });
    }
  });
}

void ServerManager::waitExit(const std::string& id, std::shared_ptr<ServerProc> p, std::shared_future<void> drained) {
  // The background context means this wait is not cut short when the manager's lifetime is
  // cancelled.
  auto code = p->cmd->wait(Context::background());
  // The server's last lines go before the closing line, unless something it left behind
  // keeps the pipe open.
  drained.wait_for(clock::scaled(2s));
  bool crashed = false;
  {
    std::lock_guard lk(p->mu);
    // A requested stop or exit code 0 counts as "stopped"; any other code, or a failed wait
    // without a stop request, counts as "crashed".
    p->status = p->stopReq || (code && *code == 0) ? "stopped" : "crashed";
    crashed = p->status == "crashed";
    p->players.clear();
  }
  // When the wait failed, the line shows code 0.
  p->log->Add(fmt::format("[Tavro] Сервер остановлен (код {})", code ? *code : 0));
  if (internet.close) workers_.spawn([this, id] { internet.close(id); });
  logf("server {} exited: {}", id, code ? (*code == 0 ? std::string("<nil>") : fmt::format("exit status {}", *code))
                                        : code.error().text());
  // afterCrash runs after p->mu is released.
  if (crashed) afterCrash(id);
}

Status ServerManager::Command(const std::string& id, const std::string& line) {
  auto p = proc(id);
  if (!p) return Error("сервер не запущен");
  std::lock_guard lk(p->mu);
  // "stopping" is refused, so nothing reaches the console after the "stop" line.
  if (p->status != "running" && p->status != "starting") return Error("сервер не запущен");
  std::string_view text = trim(line);
  // Only one leading slash is removed: "  /say hi " becomes "say hi".
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  p->log->Add("> " + std::string(text));
  // The write happens under p->mu, so concurrent commands cannot interleave their bytes.
  return p->cmd->write(std::string(text) + "\n");
}

void ServerManager::Stop(const std::string& id, bool wait) {
  resetAutoRestart(id);
  auto p = proc(id);
  if (!p) return;
  {
    std::lock_guard lk(p->mu);
    // A second Stop on a server that is already stopping returns here, so one stop starts only one
    // watcher.
    if (p->status != "running" && p->status != "starting") return;
    p->stopReq = true;
    p->status = "stopping";
    (void)p->cmd->write("stop\n");
  }
  if (wait)
    watchStop(p);
  else
    workers_.spawn([this, p] { watchStop(p); });
}

void ServerManager::watchStop(std::shared_ptr<ServerProc> p) {
  for (auto waited = clock::Duration::zero(); waited < kStopLimit; waited += kStopPoll) {
    {
      std::lock_guard lk(p->mu);
      if (p->status == "stopped" || p->status == "crashed") return;
    }
    // If the manager is shutting down, sleepFor fails and the kill happens at once.
    if (!life_.sleepFor(kStopPoll)) break;
  }
  p->cmd->kill();
  // Done once the end is recorded, so a restart after a kill finds the server stopped.
  for (int i = 0; i < 50; i++) {
    {
      std::lock_guard lk(p->mu);
      if (p->status == "stopped" || p->status == "crashed") return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

void ServerManager::Kill(const std::string& id) {
  resetAutoRestart(id);
  auto p = proc(id);
  // The status is not checked; stopReq makes waitExit record "stopped" rather than "crashed".
  if (!p || !p->cmd) return;
  {
    std::lock_guard lk(p->mu);
    p->stopReq = true;
  }
  p->cmd->kill();
}

void ServerManager::StopAll() {
  std::vector<std::string> ids;
  {
    std::lock_guard lk(mu_);
    // The ids are copied and mu_ is released, because each Stop locks mu_ again through proc.
    for (const auto& [id, p] : running_) ids.push_back(id);
  }
  std::vector<std::thread> stoppers;
  // One thread per server, so every server stops in parallel and the total time is about that of
  // the slowest one.
  for (const auto& id : ids) stoppers.emplace_back([this, id] { Stop(id, true); });
  for (auto& t : stoppers) t.join();
}

}  // namespace tavro
