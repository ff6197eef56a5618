#include <openssl/crypto.h>

#include <thread>

#include "api/api.h"
#include "api/server.h"
#include "api/static_files.h"
#include "app/app.h"
#include "core/clock.h"
#include "core/log.h"

namespace tavro::api {
namespace {

constexpr int kGraceMs = 2000;

bool sameToken(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Shuts a replaced server down without holding up the caller; the object is freed once
// its last connection thread has ended.
void retireInBackground(std::unique_ptr<HttpServer> old) {
  std::thread([srv = std::move(old)]() mutable {
    srv->shutdown(kGraceMs);
    srv.reset();
  }).detach();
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
  if (app.httpSrv) retireInBackground(std::move(app.httpSrv));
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
    retireInBackground(std::move(old));
  }
  return startHTTP(app);
}

RootHandler routes(App& app) {
  auto api = std::make_shared<Router>(buildRouter(app));
  // The token is fixed at start and no route changes it, so it is read once per server.
  std::string expected = getSettings(app).token;
  return [&app, api, expected](Request& req, Response& res) {
    if (req.path.rfind("/api/", 0) != 0) {
      serveStatic(req, res);
      return;
    }
    std::string token = req.header("X-Token");
    if (token.empty()) token = req.queryValue("t");
    if (!sameToken(token, expected)) {
      sendErr(res, 401, Error("нет доступа — откройте лаунчер заново или отсканируйте QR-код"));
      return;
    }
    app.lastSeen.store(clock::unixNow());
    api->serve(req, res);
  };
}

}  // namespace tavro::api
