// Geyser, Floodgate and Hydraulic for Bedrock players on Java servers.
#include "servers/crossplay.h"

#include <fmt/core.h>
#include <re2/re2.h>

#include "app/app.h"
#include "catalog/install.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "instances/content.h"
#include "modfix/mod_jar.h"
#include "modfix/version_range.h"
#include "remote/downloads.h"
#include "remote/json_request.h"
#include "servers/server_manager.h"
#include "tasks/log_buffer.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/paths.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where Geyser keeps its configuration on each platform, in the order they are looked for.
const char* const kGeyserConfigs[] = {"plugins/Geyser-Spigot/config.yml", "config/Geyser-Fabric/config.yml",
                                      "config/Geyser-NeoForge/config.yml", "config/geyser/config.yml"};

// Any removal error is ignored, including a file that does not exist.
void removeQuietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// The newest build of a GeyserMC project for `platform`, written to `dest`. The build answer
// names the build and its SHA-256; that very build is downloaded and must match it, since the
// jar is code the server will run. On failure nothing is left at `dest`.
Status fetchGeyserBuild(App& app, const Context& ctx, const std::string& project, const std::string& platform,
                        const fs::path& dest) {
  const std::string base = app.endpoints.geyserApi + "/v2/projects/" + project;
  // Asks for the latest build of the latest version; fields missing from the answer keep their
  // defaults and are rejected below.
  auto build = doJSON(ctx, "GET", base + "/versions/latest/builds/latest", std::nullopt, {});
  if (!build) return build.error();
  std::string version, sha256;
  int64_t number = 0;
  jget(*build, "version", version);
  jget(*build, "build", number);
  if (const Json* downloads = jfind(*build, "downloads"))
    if (const Json* file = jfind(*downloads, platform)) jget(*file, "sha256", sha256);
  // version is placed in the download URL path, so it must be a single safe segment. A build
  // number of 0 or an empty hash means the answer is unusable.
  if (!isSafeSegment(version) || number <= 0 || sha256.empty())
    return errorf("сервис GeyserMC не назвал сборку {} для {}", project, platform);
  // The download URL uses the same version and build number as the answer, so the hash belongs to
  // this exact file.
  DL job{fmt::format("{}/versions/{}/builds/{}/downloads/{}", base, version, number, platform), pathToUtf8(dest)};
  Status st = downloadFile(ctx, job);
  if (st) st = checkDigest(ctx, dest, sha256, false);
  // Runs on a failed download or a digest mismatch, so no partial or unverified jar stays at dest.
  if (!st) removeQuietly(dest);
  return st;
}

// Display title, GeyserMC project name, and jar file name in plugins.
struct Plugin {
  const char* title;
  const char* project;
  const char* file;
};

}  // namespace

bool patchGeyserConfig(const fs::path& workDir, int bedrockPort) {
  fs::path file;
  // Starts as an error so that, if no file reads, text stays failed and the function returns
  // false.
  Result<std::string> text = Error("");
  for (const char* rel : kGeyserConfigs) {
    file = workDir / pathFromUtf8(rel);
    text = readFile(file);
    if (text) break;
  }
  if (!text) return false;

  // Multiline mode lets GlobalReplace set every auth-type line in the file to floodgate.
  static const RE2 auth(R"((?m)^(\s*auth-type:\s*)\S+)");
  static const RE2 portLine(R"(^(\s+port:\s*)\d+)");
  std::string patched = *text;
  RE2::GlobalReplace(&patched, auth, R"(\1floodgate)");

  bool inBedrock = false;
  // The loop walks the file one line at a time and is skipped entirely when bedrockPort is 0 or
  // less.
  for (size_t start = 0; bedrockPort > 0 && start < patched.size();) {
    size_t end = patched.find('\n', start);
    if (end == std::string::npos) end = patched.size();
    std::string_view line(patched.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Any line that does not start with a space or '#' is a top-level key and decides whether the
    // bedrock section is current. Empty lines keep the current state.
    if (!line.empty() && line.front() != ' ' && line.front() != '#') inBedrock = line.rfind("bedrock:", 0) == 0;
    // Only the first indented port line inside the bedrock section is replaced; the break stops
    // after it, so offsets never go stale.
    if (inBedrock && RE2::PartialMatch(line, portLine)) {
      std::string changed(line);  // the line loses a trailing carriage return
      RE2::Replace(&changed, portLine, "\\1" + std::to_string(bedrockPort));
      patched.replace(start, end - start, changed);
      break;
    }
    start = end + 1;
  }
  // The file is rewritten only if something changed, and a failed write still returns true.
  if (patched != *text) (void)writeFileAtomic(file, patched);
  return true;
}

// Picks the first free port at 19132 or above, stepping by 2, that is neither used nor the
// server's Java port, then persists it with Save.
Status ServerManager::enableBedrock(ServerConfig& c) const {
  if (c.type != "fabric" && c.type != "neoforge")
    return Error("вход с Bedrock для модов есть только на серверах Fabric и NeoForge");
  std::set<int> used = usedPorts();
  int port = 19132;
  while (used.count(port) || port == c.port) port += 2;
  c.bedrockPort = port;
  return Save(c);
}

Status ServerManager::installCrossplayPlugins(const Context& ctx, Task* task, const ServerConfig& c) {
  const fs::path dir = Dir(c.id);
  const fs::path plugins = dir / "plugins";
  std::error_code ec;
  fs::create_directories(plugins, ec);
  if (ec) return fsError("mkdir", plugins, ec);

  for (const Plugin& p : {Plugin{"Geyser", "geyser", "Geyser-Spigot.jar"},
                          Plugin{"Floodgate", "floodgate", "floodgate-spigot.jar"}}) {
    if (task) task->Msgf("Скачиваю {}", p.title);
    const fs::path target = plugins / p.file;
    // The download goes to a ".new" file and replaces the jar only after it is verified, so an
    // existing jar stays until then.
    const fs::path fresh = plugins / (std::string(p.file) + ".new");
    if (auto st = fetchGeyserBuild(app_, ctx, p.project, "spigot", fresh); !st) {
      // A failed download is fatal only when the context is done or no earlier jar exists.
      if (ctx.done() || !tavro::exists(target)) return wrap(st.error(), fmt::format("не удалось скачать {}", p.title));
      continue;  // the plugin already there keeps the server working
    }
    if (auto st = renameOver(fresh, target); !st) return st;
    recordContentMeta(dir, std::string("plugins/") + p.file, ContentMeta{"geysermc", p.project, "", p.title, ""});
  }

  if (task) task->Msg("Скачиваю ViaVersion");
  // ViaVersion goes in as a paper plugin for the server's Minecraft version. Failure is only
  // reported, unless the context is done.
  InstallRun run = newInstallRun(app_, ctx, task, "plugin", ResolvedTarget{dir, "plugins", c.mcVersion, "paper"});
  if (auto st = installProjectRec(run, "modrinth", "viaversion", "", "ViaVersion", "", 0); !st) {
    if (ctx.done()) return st;
    if (task)
      task->Msgf("ViaVersion не поставился ({}) — сервер всё равно будет работать на своей версии", st.error().text());
  }
  return {};
}

Status ServerManager::installModdedGeyser(const Context& ctx, Task* task, ServerConfig& c) {
  const fs::path dir = Dir(c.id);
  const fs::path mods = dir / "mods";
  std::error_code ec;
  fs::create_directories(mods, ec);
  if (ec) return fsError("mkdir", mods, ec);

  InstallRun run = newInstallRun(app_, ctx, task, "mod", ResolvedTarget{dir, "mods", c.mcVersion, c.type});
  std::vector<std::string> projects = {"geyser", "floodgate"};
  // On Fabric, fabric-api is installed first.
  if (c.type == "fabric") projects.insert(projects.begin(), "fabric-api");
  for (const auto& id : projects) {
    if (task) task->Msgf("Ставлю {}", id);
    auto st = installProjectRec(run, "modrinth", id, "", "", "", 0);
    // A failed fabric-api is tolerated unless the context is done; geyser or floodgate failing
    // ends the install with an error.
    if (st || (id == "fabric-api" && !ctx.done())) continue;
    if (ctx.done()) return st;
    return errorf("{} для {} {} не нашёлся — для входа с Bedrock выберите версию Minecraft поновее ({})", id,
                  serverTypeTitle(c.type), c.mcVersion, st.error().text());
  }

  // Hydraulic is a beta: whatever goes wrong with it leaves a note, never a failed install.
  if (task) task->Msg("Скачиваю Hydraulic (бета)");
  // Cleared so a note from an earlier run does not outlive this one.
  c.hydraulicNote.clear();
  const fs::path target = mods / "hydraulic.jar";
  const fs::path fresh = mods / "hydraulic.jar.new";
  if (auto st = fetchGeyserBuild(app_, ctx, "hydraulic", c.type, fresh); !st) {
    if (ctx.done()) return st;
    c.hydraulicNote = "Hydraulic не скачался — Bedrock-игроки смогут зайти, но блоки и предметы из модов у них не появятся";
    return {};
  }
  bool accepted = false;
  // A jar that readModJar cannot read stays rejected and gets the generic note.
  if (auto mod = readModJar(fresh)) {
    accepted = true;
    for (const auto& dep : mod->depends) {
      if (dep.id != "minecraft") continue;
      // Only a range known not to match rejects the jar; an unknown result accepts it.
      RangeCheck fits = versionSatisfies(c.mcVersion, dep.range, dep.maven);
      if (fits.known && !fits.satisfied) {
        c.hydraulicNote = "Hydraulic пока работает только с Minecraft " + dep.range +
                          " — блоки и предметы из модов Bedrock-игроки не увидят";
        accepted = false;
        break;
      }
    }
  }
  if (!accepted) {
    removeQuietly(fresh);
    if (c.hydraulicNote.empty()) c.hydraulicNote = "Hydraulic не подошёл к этому серверу";
    return {};
  }
  if (auto st = renameOver(fresh, target); !st) return st;
  recordContentMeta(dir, "mods/hydraulic.jar", ContentMeta{"geysermc", "hydraulic", "", "Hydraulic (бета)", ""});
  return {};
}

void ServerManager::finishGeyserSetup(const std::string& id) {
  // Waits 3 seconds for Geyser's first run to write its config, and returns early if life_ ends
  // first.
  if (!life_.sleepFor(3s)) return;
  auto c = Get(id);
  if (!c) return;
  auto log = logBuf(id);
  // If no config was found, a console note is written and no restart happens.
  if (!patchGeyserConfig(Dir(id), c->bedrockPort)) {
    log->Add("[Tavro] Geyser не создал настройки — проверьте папку plugins/Geyser-Spigot или config/Geyser-Fabric");
    return;
  }
  log->Add("[Tavro] Первый запуск: настроил Geyser и Floodgate, перезапускаю сервер один раз");
  Stop(id, true);
  // The restart belongs to no task list: nobody waits on it but the console log.
  Task restart("geyser-restart", "", Context::background());
  // The restart runs under life_ rather than a request's context.
  if (auto st = Start(life_, &restart, id); !st) log->Add("[Tavro] Не удалось перезапустить: " + st.error().text());
}

}  // namespace tavro
