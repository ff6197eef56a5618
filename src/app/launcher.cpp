#include "app/launcher.h"

#include <httplib.h>

#include <cstdlib>
#include <algorithm>
#include <thread>

#include "api/api.h"
#include "app/app.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "platform/platform.h"
#include "util/paths.h"

namespace tavro {

std::filesystem::path defaultDataDir() {
  if (auto d = platform::getEnv("TAVRO_DATA"); !d.empty()) return pathFromUtf8(d);
  if (auto d = platform::getEnv("APPDATA"); !d.empty()) return pathFromUtf8(d) / "TavroLauncher";
  if (auto h = platform::homeDir(); !h.empty()) return h / ".tavro-launcher";
  return "tavro-data";
}

std::string localURL(const Settings& s) { return "http://127.0.0.1:" + std::to_string(s.port) + "/?t=" + s.token; }

std::string localURL(App& app) { return localURL(getSettings(app)); }

bool pingExisting(int port, const std::string& token) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(1, 500000);
  cli.set_read_timeout(1, 500000);
  cli.set_write_timeout(1, 500000);
  auto res = cli.Get("/api/ping", {{"X-Token", token}});
  return res && res->status == 200;
}

std::vector<std::string> appWindowArgs(const std::string& url, const std::filesystem::path& dataDir) {
  return {"--app=" + url,
          "--user-data-dir=" + pathToUtf8(dataDir / "ui-profile"),
          "--window-size=1280,820",
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-background-timer-throttling",
          "--disable-renderer-backgrounding",
          "--autoplay-policy=no-user-gesture-required",
          "--disable-features=Translate,msEdgeSidebarV2,msHubApps,msEdgeShoppingUI"};
}

void openAppWindow(const std::string& url, const std::filesystem::path& dataDir) {
  for (const auto& exe : platform::browserCandidates()) {
    std::error_code ec;
    if (!std::filesystem::exists(exe, ec)) continue;
    std::vector<std::string> argv = {pathToUtf8(exe)};
    for (auto& a : appWindowArgs(url, dataDir)) argv.push_back(std::move(a));
    if (platform::startDetached(argv)) return;
  }
  (void)platform::openURL(url);
}

bool isIdle(App& app) {
  if (clock::unixNow() - app.lastSeen.load() < 180) return false;
  if (getSettings(app).lan) return false;
  if (app.tasks.Busy()) return false;
  return std::none_of(app.modules.begin(), app.modules.end(), [](const auto& m) { return m->busy(); });
}

void idleWatcher(App& app) {
  // Waking on the quit signal lets quit join this thread instead of leaving it behind.
  while (!app.quit.waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(clock::scaled(std::chrono::seconds(15))))) {
    if (isIdle(app)) {
      logf("idle, exiting");
      Quit(app);
      return;
    }
  }
}

void fatal(const std::string& message) {
  logLine(message);
  platform::showError("Tavro Launcher", message);
  std::exit(1);
}

namespace {

// Starts serving: binds, falls back to a system-chosen port, writes the port back.
void startServing(App& app) {
  if (auto first = api::startHTTP(app); !first) {
    {
      std::lock_guard lk(app.settingsMu);
      app.settings.port = 0;  // in memory even if the file cannot take it: startHTTP binds by it
    }
    if (!api::startHTTP(app)) fatal(fmt::format("Не удалось запустить лаунчер: {}", first.error().text()));
  }
}

}  // namespace

int runLauncher() {
  std::filesystem::path dir = defaultDataDir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) fatal(fmt::format("Не удалось создать папку данных {}: {}", pathToUtf8(dir), ec.message()));
  // The folder holds the access token and sign-in tokens: only its owner may look inside.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);

  // One start-up at a time per data folder: a copy that starts while another is starting
  // waits, then finds it serving instead of racing it for the port and the settings file.
  auto startLock = platform::lockFile(dir / "launcher.lock", std::chrono::seconds(15));

  // Only read what a running copy owns until it is known that none answers: its log and
  // settings stay untouched.
  Settings onDisk;
  loadSettingsFile(dir / "settings.json", onDisk);
  if (!onDisk.token.empty() && onDisk.port > 0 && pingExisting(onDisk.port, onDisk.token)) {
    logf("already running, opening window");
    if (platform::getEnv("TAVRO_NO_WINDOW").empty())
      openAppWindow(localURL(onDisk), dir);
    return 0;
  }

  std::filesystem::create_directories(dir / "logs", ec);
  openLogFile(dir / "logs" / "launcher.log");
  logf("{} {}, data: {}", kAppName, kAppVersion, pathToUtf8(dir));

  // The application object is never freed: the process ends with quick exit below, so
  // threads that outlive quit (the output readers of games the user keeps playing) never
  // see it go away.
  App& app = *new App(dir);
  // The defaults hold for this run even when settings.json cannot be written.
  applyStartupDefaults(onDisk);
  app.settings = onDisk;
  (void)updateSettings(app, [](Settings&) {});
  app.endpoints = loadEndpoints(dir);
  std::filesystem::create_directories(app.mcDir, ec);

  startServing(app);
  startLock.reset();
  app.lastSeen.store(clock::unixNow() + 120);
  if (platform::getEnv("TAVRO_NO_WINDOW").empty()) openAppWindow(localURL(app), dir);
  std::thread idle([&app] { idleWatcher(app); });

  app.quit.wait();
  idle.join();
  shutdownApp(app, std::chrono::seconds(10));
  logf("bye");
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace tavro
