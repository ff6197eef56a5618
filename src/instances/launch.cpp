#include "instances/launch.h"

#include <future>
#include <thread>

#include "accounts/microsoft.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "core/log.h"
#include "game/launch_args.h"
#include "game/module.h"
#include "game/prepare.h"
#include "instances/instance.h"
#include "java/discovery.h"
#include "platform/process.h"
#include "tasks/log_buffer.h"
#include "tasks/task.h"
#include "util/paths.h"
#include "util/text.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxLine = 2 << 20;
// A poll interval of the system, not a wait of the program: it is not scaled by the clock.
constexpr auto kBatchPause = std::chrono::milliseconds(2);
constexpr size_t kFullChunk = 64 * 1024;
constexpr size_t kGameLogLines = 3000;

}  // namespace

void pumpLines(platform::ChildProcess& proc, const std::function<void(std::string&&)>& onLine) {
  const Context ctx = Context::background();
  std::string line;
  bool dropping = false;  // inside a line already cut at kMaxLine
  for (;;) {
    auto chunk = proc.read(ctx);
    if (!chunk || chunk->empty()) break;
    std::string_view rest = *chunk;
    while (!rest.empty()) {
      size_t nl = rest.find('\n');
      std::string_view part = rest.substr(0, nl);
      if (!dropping) {
        size_t room = kMaxLine - line.size();
        line.append(part.substr(0, room));
        if (part.size() > room) dropping = true;
      }
      if (nl == std::string_view::npos) break;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      onLine(std::move(line));
      line.clear();
      dropping = false;
      rest.remove_prefix(nl + 1);
    }
    // Servers and games write a line per write: read as it trickles in, each line would cost a
    // read of its own. A short pause after a partial chunk lets the pipe gather a batch (the
    // pipe is deep enough for what comes meanwhile); a full chunk means more is waiting.
    if (chunk->size() < kFullChunk) std::this_thread::sleep_for(kBatchPause);
  }
  if (!line.empty()) onLine(std::move(line));
}

Status launchInstance(App& app, const Context& ctx, Task* task, const Instance& inst) {
  // Held from this check until the game is stored, so two launches at once start one game
  // and the natives folder is never refilled under a running game.
  auto slot = gameManager(app).Reserve(inst.id);
  if (!slot) return Error("эта сборка уже запущена");
  auto account = activeAccountFresh(app, ctx, task);
  if (!account) return account.error();

  fs::path gameDir = instanceGameDir(app, inst);
  std::error_code ec;
  fs::create_directories(gameDir, ec);
  Settings s = getSettings(app);
  std::string javaOverride = inst.javaPath.empty() ? s.javaPath : inst.javaPath;
  auto prepared = prepareVersion(app, ctx, task, inst.versionId, gameDir, false, javaOverride);
  if (!prepared) return prepared.error();

  if (task) task->Msg("Распаковываю нативные библиотеки");
  fs::path nativesDir = instanceDir(app, inst.id) / "natives";
  if (auto st = extractNatives(prepared->Natives, nativesDir); !st) return st;

  int memory = inst.memoryMB > 0 ? inst.memoryMB : s.memoryMB;
  std::string extra(trim(inst.jvmArgs + " " + s.jvmArgs));
  auto args = buildLaunchArgs(*prepared, *account, app.mcDir, gameDir, nativesDir, memory, extra, hostOsFacts());
  fs::path java = javaBin(pathFromUtf8(prepared->JavaHome), false);

  if (task) task->Msg("Запускаю игру");
  platform::ProcessOptions opts;
  opts.argv.push_back(pathToUtf8(java));
  opts.argv.insert(opts.argv.end(), args.begin(), args.end());
  opts.workDir = gameDir;
  opts.outliveLauncher = true;  // quitting the launcher leaves games running
  auto log = std::make_shared<LogBuffer>(kGameLogLines);
  log->Add(fmt::format("[Tavro] Запуск {} ({}), Java: {}, память {} МБ", inst.name, prepared->V.id, pathToUtf8(java),
                       memory));
  auto started = platform::ChildProcess::start(opts);
  if (!started) return wrap(started.error(), "не удалось запустить Java");
  std::shared_ptr<platform::ChildProcess> proc = std::move(*started);

  slot->Started(RunningGame{inst.id, inst.name, clock::now(), true, 0, false, proc, log});
  // Only lastPlayed changes: whatever else changed since the launch began stays.
  (void)updateInstance(app, inst.id, [](Instance& i) -> Status {
    i.lastPlayed = clock::unixNow();
    return {};
  });
  (void)updateSettings(app, [&](Settings& st) { st.lastInstance = inst.id; });

  auto pumped = std::make_shared<std::promise<void>>();
  std::thread([proc, log, pumped] {
    pumpLines(*proc, [&](std::string&& line) { log->Add(std::move(line)); });
    pumped->set_value();
  }).detach();
  std::thread([&app, id = inst.id, proc, log, drained = pumped->get_future()] {
    auto code = proc->wait(Context::background());
    int64_t exitCode = code ? *code : 0;
    if (!code) logf("game wait: {}", code.error().text());
    gameManager(app).Ended(id, proc.get(), exitCode);
    // The game's last lines go before the closing line, unless something the game left
    // behind keeps the pipe open.
    drained.wait_for(clock::scaled(std::chrono::seconds(2)));
    log->Add(fmt::format("[Tavro] Игра закрылась (код {})", exitCode));
  }).detach();
  return {};
}

}  // namespace tavro
