#include <thread>

#include "api/api.h"
#include "api/server.h"
#include "api/static_files.h"
#include "app/app.h"
#include "core/clock.h"
#include "core/log.h"
#include "platform/crypto.h"

namespace tavro::api {
namespace {

constexpr int kGraceMs = 2000;

// Shuts a replaced server down without holding up the caller; the object is freed once
// its last connection thread has ended.
void retireInBackground(App& app, std::unique_ptr<HttpServer> old) {
  app.background.spawn([srv = std::shared_ptr<HttpServer>(std::move(old))]() mutable {
    srv->shutdown(kGraceMs);
    srv.reset();
  });
}

}  // namespace

Status startHTTP(App& app) {
  std::lock_guard lk(app.httpMu);
  Settings s = getSettings(app);
  auto srv = HttpServer::listen(s.lan ? "0.0.0.0" : "127.0.0.1", s.port, routes(app));
  if (!srv && s.lan) srv = HttpServer::listen("127.0.0.1", s.port, routes(app));
  if (!srv) return srv.error();
  int bound = (*srv)->port();
  if (bound != s.port) (void)updateSettings(app, [&](Settings& st) { st.port = bound; });
  if (app.httpSrv) retireInBackground(app, std::move(app.httpSrv));
  app.httpSrv = std::move(*srv);
  app.httpSrv->start();
  logf("listening on {}", app.httpSrv->address());
  return {};
}

Status rebindHTTP(App& app) {
  std::unique_ptr<HttpServer> old;
  {
    std::lock_guard lk(app.httpMu);
    old = std::move(app.httpSrv);
  }
  if (old) {
    old->shutdown(kGraceMs);
    retireInBackground(app, std::move(old));
  }
  return startHTTP(app);
}

Site routes(App& app) {
  auto api = std::make_shared<Router>(buildRouter(app));
  // The token is fixed at start and no route changes it, so it is read once per server.
  std::string expected = getSettings(app).token;
  auto isApi = [](const Request& req) { return req.path.rfind("/api/", 0) == 0; };
  Site site;
  // Runs on the request's head alone, so a caller without the token never gets a body read.
  site.admit = [&app, api, expected, isApi](const Request& req, Response& res) {
    if (!isApi(req) || api->accessFor(req.method, req.path) == Access::open) return true;
    std::string token = req.header("X-Token");
    if (token.empty()) token = req.queryValue("t");
    if (!platform::equalConstantTime(token, expected)) {
      sendErr(res, 401, Error("нет доступа — откройте лаунчер заново или отсканируйте QR-код"));
      return false;
    }
    app.lastSeen.store(clock::unixNow());
    return true;
  };
  site.handle = [api, isApi](Request& req, Response& res) {
    if (isApi(req))
      api->serve(req, res);
    else if (!api->serveSignInReturn(req, res))
      serveStatic(req, res);
  };
  return site;
}

}  // namespace tavro::api
