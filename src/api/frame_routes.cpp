#include <thread>

#include "api/api.h"
#include "accounts/account.h"
#include "api/lan.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "core/log.h"
#include "platform/platform.h"
#include "ui/views.h"
#include "util/text.h"

namespace tavro::api {
namespace {

std::string queryEscape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

Json manifest(const Settings& s) {
  Json icon512 = {{"src", "/icon-512.png"}, {"sizes", "512x512"}, {"type", "image/png"}};
  Json maskable = icon512;
  maskable["purpose"] = "maskable";
  return {{"name", "Tavro Launcher"},
          {"short_name", "Tavro"},
          {"lang", "ru"},
          {"start_url", "/?t=" + queryEscape(s.token) + "#/play"},
          {"scope", "/"},
          {"display", "standalone"},
          {"background_color", "#17182b"},
          {"theme_color", "#111222"},
          {"icons", Json::array({{{"src", "/icon-192.png"}, {"sizes", "192x192"}, {"type", "image/png"}}, icon512,
                                 maskable})}};
}

Json apiState(App& app, const Request& req) {
  Settings s = getSettings(app);
  Json tasks = Json::array();
  for (const auto& v : app.tasks.List()) tasks.push_back(toJson(v));
  Json games = Json::array();
  for (auto& g : app.games.List()) games.push_back(std::move(g));
  Json servers = Json::array();
  for (auto& v : app.servers.List()) servers.push_back(std::move(v));
  auto account = activeAccountSummary(app);
  bool aiOn = !trim(s.aiKey).empty();
  return {{"tasks", tasks},
          {"games", games},
          {"servers", servers},
          {"account", account ? *account : Json()},
          {"lan", s.lan},
          {"playMode", launchModeFor(s.playVia, account.ok())},
          {"music", ui::musicState(app)},
          {"ui", ui::uiState(app)},
          {"lastInstance", s.lastInstance},
          {"isLocal", isLocalRequest(req)},
          {"aiOn", aiOn}};
}

Json setLan(App& app, const Request& req) {
  bool enabled = false;
  if (auto body = readBody(req)) jget(*body, "enabled", enabled);
  if (enabled == getSettings(app).lan) return lanInfo(app);
  (void)updateSettings(app, [&](Settings& s) { s.lan = enabled; });
  std::thread([&app] {
    std::this_thread::sleep_for(clock::scaled(std::chrono::milliseconds(300)));
    auto st = rebindHTTP(app);
    if (!st) {
      logf("rebind: {}", st.error().text());
      (void)updateSettings(app, [](Settings& s) { s.lan = false; });
      (void)rebindHTTP(app);
    }
  }).detach();
  Json info = lanInfo(app);
  info["enabled"] = enabled;
  return info;
}

}  // namespace

bool isLocalRequest(const Request& req) { return req.remoteAddr == "127.0.0.1" || req.remoteAddr == "::1"; }

Result<Json> activeAccountSummary(App& app) {
  std::string uuid = getSettings(app).activeAccount;
  if (!uuid.empty())
    for (const auto& a : loadAccounts(app))
      if (a.uuid == uuid) return Json{{"uuid", a.uuid}, {"name", a.name}, {"type", a.type}, {"verified", a.verified}};
  return Error("сначала войдите в аккаунт Minecraft (раздел «Аккаунт»)");
}

std::string launchModeFor(const std::string& playVia, bool hasAccount) {
  if (playVia == "tavro" || playVia == "official") return playVia;
  return hasAccount ? "tavro" : "official";
}

std::string launchMode(App& app) {
  std::string via = getSettings(app).playVia;
  bool accountDecides = via != "tavro" && via != "official";
  return launchModeFor(via, accountDecides && activeAccountSummary(app).ok());
}

void registerRoutes(Router& r, App& app) {
  r.handleJSON("GET /api/ping", [](Request&) -> Result<Json> {
    return Json{{"app", "Tavro Launcher"}, {"version", "1.5.0"}};
  });
  r.handleJSON("GET /api/state", [&app](Request& req) -> Result<Json> { return apiState(app, req); });
  r.handleJSON("POST /api/open-url", [](Request& req) -> Result<Json> {
    auto body = readBody(req);
    std::string url;
    if (body) jget(*body, "url", url);
    bool allowed = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0 ||
                   url.rfind("ms-windows-store://", 0) == 0;
    if (!allowed) return Error("недопустимая ссылка");
    auto st = platform::openURL(url);
    if (!st) return st.error();
    return Json();
  });
  r.handleRaw("GET /api/manifest", [&app](Request&, Response& res) {
    sendJSON(res, manifest(getSettings(app)));
    res.contentType = "application/manifest+json";
  });
  r.handleJSON("GET /api/lan", [&app](Request&) -> Result<Json> { return lanInfo(app); });
  r.handleJSON("POST /api/lan", [&app](Request& req) -> Result<Json> { return setLan(app, req); });
}

}  // namespace tavro::api
