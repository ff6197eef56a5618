#include "app/launcher.h"

#include <httplib.h>

#include <cstdlib>
#include <thread>

#include "api/api.h"
#include "app/app.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "platform/platform.h"

namespace tavro {

std::filesystem::path defaultDataDir() {
  if (auto d = platform::getEnv("TAVRO_DATA"); !d.empty()) return pathFromUtf8(d);
  if (auto d = platform::getEnv("APPDATA"); !d.empty()) return pathFromUtf8(d) / "TavroLauncher";
  if (auto h = platform::homeDir(); !h.empty()) return h / ".tavro-launcher";
  return "tavro-data";
}

std::string localURL(App& app) {
  Settings s = getSettings(app);
  return "http://127.0.0.1:" + std::to_string(s.port) + "/?t=" + s.token;
}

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
  return !app.games.AnyRunning() && !app.servers.AnyRunning() && !app.tasks.Busy();
}

void idleWatcher(App& app) {
  for (;;) {
    std::this_thread::sleep_for(clock::scaled(std::chrono::seconds(15)));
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

int runLauncher() {
  std::filesystem::path dir = defaultDataDir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) fatal(fmt::format("Не удалось создать папку данных {}: {}", pathToUtf8(dir), ec.message()));
  std::filesystem::create_directories(dir / "logs", ec);
  openLogFile(dir / "logs" / "launcher.log");
  logf("{} {}, data: {}", kAppName, kAppVersion, pathToUtf8(dir));

  // The application object lives until the process ends; it is never freed, so threads
  // still running at exit never see it go away.
  App& app = *new App(dir);
  loadSettingsFile(dir / "settings.json", app.settings);
  (void)updateSettings(app, applyStartupDefaults);
  app.endpoints = loadEndpoints(dir);
  std::filesystem::create_directories(app.mcDir, ec);

  Settings s = getSettings(app);
  if (pingExisting(s.port, s.token)) {
    logf("already running, opening window");
    openAppWindow(localURL(app), dir);
    return 0;
  }

  if (auto first = api::startHTTP(app); !first) {
    (void)updateSettings(app, [](Settings& st) { st.port = 0; });
    if (!api::startHTTP(app)) fatal(fmt::format("Не удалось запустить лаунчер: {}", first.error().text()));
  }
  app.lastSeen.store(clock::unixNow() + 120);
  if (platform::getEnv("TAVRO_NO_WINDOW").empty()) openAppWindow(localURL(app), dir);
  std::thread([&app] { idleWatcher(app); }).detach();

  app.quit.wait();
  app.servers.StopAll();
  logf("bye");
  return 0;
}

}  // namespace tavro
