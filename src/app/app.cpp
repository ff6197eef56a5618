#include "app/app.h"

#include "api/server.h"

namespace tavro {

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

App::App(std::filesystem::path dir) : dataDir(std::move(dir)), mcDir(dataDir / "minecraft"), servers(*this) {}

App::~App() = default;

void Quit(App& app) { app.quit.raise(); }

}  // namespace tavro
