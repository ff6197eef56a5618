#include "app/app.h"

#include "api/server.h"

namespace tavro {

const char* const kAppVersion = TAVRO_VERSION;

void QuitSignal::raise() {
  {
    std::lock_guard lk(mu_);
    raised_ = true;
  }
  cv_.notify_all();
}

bool QuitSignal::raised() const {
  std::lock_guard lk(mu_);
  return raised_;
}

void QuitSignal::wait() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return raised_; });
}

bool QuitSignal::waitFor(std::chrono::milliseconds limit) {
  std::unique_lock lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return raised_; });
}

App::App(std::filesystem::path dir) : dataDir(std::move(dir)), mcDir(dataDir / "minecraft") { composeModules(*this); }

App::~App() {
  quit.raise();
  tasks.CancelAll();
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) (*it)->stop();
  std::unique_ptr<api::HttpServer> srv;
  {
    std::lock_guard lk(httpMu);
    srv = std::move(httpSrv);
  }
  srv.reset();
  background.waitAll(std::chrono::seconds(5));
  tasks.CancelAll();
  modules.clear();
}

void Quit(App& app) { app.quit.raise(); }

}  // namespace tavro
