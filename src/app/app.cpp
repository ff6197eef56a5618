/*
 * Implements the quit signal and the application's tear-down. QuitSignal guards one flag with a
 * mutex and wakes every waiter once it is set. shutdownApp spends one time budget in a fixed
 * order: tasks cancelled, modules stopped newest first, HTTP server shut down, then tasks and
 * background threads joined.
 */
#include "app/app.h"

#include <algorithm>

#include "api/server.h"
#include "core/log.h"

namespace tavro {

const char* const kAppVersion = TAVRO_VERSION;

void QuitSignal::raise() {
  {
    std::lock_guard lk(mu_);
    raised_ = true;
  }
  // The flag is set under the lock, so no waiter misses it; notifying after unlocking lets woken
  // waiters take the mutex at once.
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
  shutdownApp(*this, std::chrono::seconds(10));
}

void shutdownApp(App& app, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The remaining budget, never negative, so each later wait gets what earlier steps left unused.
  auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  };
  app.tasks.CancelAll();
  for (auto it = app.modules.rbegin(); it != app.modules.rend(); ++it) (*it)->stop();
  std::unique_ptr<api::HttpServer> srv;
  {
    std::lock_guard lk(app.httpMu);
    // Taken out under httpMu, leaving httpSrv null, so the slow shutdown runs outside the lock.
    srv = std::move(app.httpSrv);
  }
  // The drain is capped at 2 s, leaving the rest of the budget for the joins.
  if (srv) srv->shutdown(static_cast<int>(std::min<int64_t>(left().count(), 2000)));
  bool tasksEnded = app.tasks.WaitAll(left());
  bool helpersEnded = app.background.waitAll(left());
  if (!tasksEnded || !helpersEnded) logf("quit: threads still running after {} ms", limit.count());
  // Connection threads of a server that did not drain in time keep it alive; it is left
  // to the process end rather than freed under them.
  if (srv) (void)srv.release();
}

void Quit(App& app) { app.quit.raise(); }

}  // namespace tavro
