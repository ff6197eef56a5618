/*
 * Serves the frame's own API routes: ping, the combined state snapshot, opening links, the web app
 * manifest and LAN switching. The state snapshot is built from settings and tasks, then handed to
 * every module's addState in turn; turning LAN on or off saves the setting and rebinds the server
 * on a background task.
 */
#include <thread>

#include "api/api.h"
#include "api/lan.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "core/log.h"
#include "platform/platform.h"
#include "remote/http_client.h"
#include "util/text.h"

namespace tavro::api {
namespace {

Json manifest(const Settings& s) {
  // The 512 icon is listed twice, the second copy marked maskable.
  Json icon512 = {{"src", "/icon-512.png"}, {"sizes", "512x512"}, {"type", "image/png"}};
  Json maskable = icon512;
  maskable["purpose"] = "maskable";
  return {{"name", "Tavro Launcher"},
          {"short_name", "Tavro"},
          {"lang", "ru"},
          {"start_url", "/?" + formEncode({{"t", s.token}}) + "#/play"},
          {"scope", "/"},
          {"display", "standalone"},
          {"background_color", "#17182b"},
          {"theme_color", "#111222"},
          {"icons", Json::array({{{"src", "/icon-192.png"}, {"sizes", "192x192"}, {"type", "image/png"}}, icon512,
                                 maskable})}};
}

// The snapshot's keys in their wire order: the frame fills its own, each module fills
// its keys in place (a key no module fills stays null).
Json apiState(App& app, const Request& req) {
  Settings s = getSettings(app);
  Json tasks = Json::array();
  for (const auto& v : app.tasks.List()) tasks.push_back(toJson(v));
  Json state = {{"tasks", std::move(tasks)},
                {"games", Json::array()},
                {"servers", Json::array()},
                {"account", nullptr},
                {"lan", s.lan},
                {"playMode", nullptr},
                {"music", nullptr},
                {"ui", nullptr},
                {"lastInstance", s.lastInstance},
                {"isLocal", isLocalRequest(req)},
                {"aiOn", !trim(s.aiKey).empty()}};
  // Modules run in app.modules order; a later module can overwrite a key an earlier one set.
  for (const auto& m : app.modules) m->addState(app, req, state);
  return state;
}

Json setLan(App& app, const Request& req) {
  bool enabled = false;
  if (auto body = readBody(req)) jget(*body, "enabled", enabled);
  // Asking for the current value changes nothing and rebinds nothing.
  if (enabled == getSettings(app).lan) return lanInfo(app);
  (void)updateSettings(app, [&](Settings& s) { s.lan = enabled; });
  app.background.spawn([&app] {
    // The delay gives this request's answer time to go out before the server it arrived on is
    // replaced.
    std::this_thread::sleep_for(clock::scaled(std::chrono::milliseconds(300)));
    auto st = rebindHTTP(app);
    // If binding with LAN on fails, LAN is switched off and the server is bound again on loopback;
    // a failure of that second bind is ignored.
    if (!st) {
      logf("rebind: {}", st.error().text());
      (void)updateSettings(app, [](Settings& s) { s.lan = false; });
      (void)rebindHTTP(app);
    }
  });
  Json info = lanInfo(app);
  // The answer reports the requested value, even though the background rebind may still turn LAN
  // off again.
  info["enabled"] = enabled;
  return info;
}

}  // namespace

void registerRoutes(Router& r, App& app) {
  r.handleJSON("GET /api/ping", [](Request&) -> Result<Json> {
    return Json{{"app", "Tavro Launcher"}, {"version", kAppVersion}};
  });
  r.handleJSON("GET /api/state", [&app](Request& req) -> Result<Json> { return apiState(app, req); });
  r.handleJSON("POST /api/open-url", [](Request& req) -> Result<Json> {
    auto body = readBody(req);
    std::string url;
    if (body) jget(*body, "url", url);
    // Each scheme is checked as a prefix (rfind from position 0); anything else, including an
    // empty url, is refused.
    bool allowed = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0 ||
                   url.rfind("ms-windows-store://", 0) == 0;
    if (!allowed) return Error("недопустимая ссылка");
    auto st = platform::openURL(url);
    if (!st) return st.error();
    return Json();
  });
  r.handleRaw("GET /api/manifest", [&app](Request&, Response& res) {
    sendJSON(res, manifest(getSettings(app)));
    // Set after sendJSON, which would otherwise leave its own JSON content type.
    res.contentType = "application/manifest+json";
  });
  r.handleJSON("GET /api/lan", [&app](Request&) -> Result<Json> { return lanInfo(app); });
  r.handleJSON("POST /api/lan", [&app](Request& req) -> Result<Json> { return setLan(app, req); });
}

}  // namespace tavro::api
