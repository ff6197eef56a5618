#pragma once
// The application object: one per process, created at start and never freed. It owns the
// settings and the managers; operations on it are free functions in their modules' headers.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "accounts/microsoft.h"
#include "app/settings.h"
#include "game/game_manager.h"
#include "game/manifest.h"
#include "remote/endpoints.h"
#include "servers/server_manager.h"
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

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool raised_ = false;
};

struct App {
  explicit App(std::filesystem::path dataDir);
  ~App();

  std::filesystem::path dataDir;
  std::filesystem::path mcDir;  // dataDir/minecraft: versions, libraries, assets
  std::mutex settingsMu;
  Settings settings;
  Endpoints endpoints;  // read once at start; never changed afterwards
  TaskManager tasks;
  GameManager games;
  ServerManager servers;
  std::mutex httpMu;
  std::unique_ptr<api::HttpServer> httpSrv;
  std::atomic<int64_t> lastSeen{0};  // Unix seconds of the last accepted API request
  QuitSignal quit;
  LoginState login;  // Microsoft sign-in in progress, polled by the web client
  VersionManifestCache versionManifest;
};

inline constexpr const char* kAppName = "Tavro Launcher";
inline constexpr const char* kAppVersion = "1.5.0";

// Raises the quit signal; safe from any thread, any number of times.
void Quit(App& app);

}  // namespace tavro
