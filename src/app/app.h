#pragma once
// The application object: one per process. It holds the spine (paths, settings, endpoints,
// tasks, the HTTP server, the quit signal) and the feature modules; operations on it are free
// functions in their modules' headers. It knows no module: app/modules.cpp composes them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "app/module.h"
#include "app/settings.h"
#include "core/thread_group.h"
#include "remote/endpoints.h"
#include "tasks/task.h"

namespace tavro {

namespace api {
class HttpServer;
}

// A signal raised once; later raises do nothing.
class QuitSignal {
 public:
  void raise();
  bool raised() const;
  void wait();
  // Waits up to `limit` of real time; true when raised.
  bool waitFor(std::chrono::milliseconds limit);

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool raised_ = false;
};

struct App {
  explicit App(std::filesystem::path dataDir);
  ~App();  // the quit sequence (shutdownApp); what it leaves running is waited for without a bound

  std::filesystem::path dataDir;
  std::filesystem::path mcDir;  // dataDir/minecraft: versions, libraries, assets
  std::mutex settingsMu;
  Settings settings;
  Endpoints endpoints;  // read once at start; never changed afterwards
  TaskManager tasks;
  std::mutex httpMu;
  std::unique_ptr<api::HttpServer> httpSrv;
  std::atomic<int64_t> lastSeen{0};  // Unix seconds of the last accepted API request
  QuitSignal quit;
  std::vector<std::unique_ptr<Module>> modules;  // in composition order
  ThreadGroup background;  // short-lived helpers: the delayed quit, the LAN rebind, retired servers

  // The module of type M; every App has each module, so a miss is a programming error.
  template <class M>
  M& module() const {
    for (const auto& m : modules)
      if (auto* p = dynamic_cast<M*>(m.get())) return *p;
    std::abort();
  }
};

inline constexpr const char* kAppName = "Tavro Launcher";
extern const char* const kAppVersion;  // from the build (the project's version)

// Raises the quit signal; safe from any thread, any number of times.
void Quit(App& app);

// The quit sequence: cancels the tasks, stops the modules (servers, sign-in), stops the HTTP
// server and joins the threads the launcher started, all within `limit`.
void shutdownApp(App& app, std::chrono::milliseconds limit);

// Adds every feature module to a new App; defined where the modules are composed.
void composeModules(App& app);

}  // namespace tavro
