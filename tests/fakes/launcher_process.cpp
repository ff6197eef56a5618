/*
 * Runs the launcher executable as a child with a filtered environment that points it at one data
 * folder. Tests can wait for it, kill it, read its settings.json and talk to its HTTP API with the
 * token found there.
 */
#include "fakes/launcher_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/test_app.h"

extern char** environ;

namespace tavro::testing {

using namespace std::chrono_literals;

LauncherProcess::LauncherProcess(const std::filesystem::path& dataDir) {
  std::vector<std::string> env;
  // Inherited TAVRO_ variables and APPDATA are dropped, so only the data folder and the no-window
  // flag set below reach the child.
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("TAVRO_", 0) != 0 && v.rfind("APPDATA=", 0) != 0) env.push_back(v);
  }
  env.push_back("TAVRO_DATA=" + pathToUtf8(dataDir));
  env.push_back("TAVRO_NO_WINDOW=1");
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(TAVRO_LAUNCHER_EXE), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's stderr is opened on /dev/null.
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawn(&pid_, TAVRO_LAUNCHER_EXE, &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) pid_ = -1;
}

LauncherProcess::~LauncherProcess() {
  if (pid_ > 0 && !status_) killNow();
}

void LauncherProcess::killNow() {
  if (pid_ <= 0 || status_) return;
  kill(pid_, SIGKILL);
  int st = 0;
  waitpid(pid_, &st, 0);
  // Recorded as 128 plus the signal number, as a shell reports a killed process.
  status_ = 128 + SIGKILL;
}

std::optional<int> LauncherProcess::waitExit(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int st = 0;
    // WNOHANG polls without blocking, every 10 ms until the limit; any end other than a normal
    // exit is recorded as 128.
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(10ms);
  }
  return status_;
}

Json readSettings(const std::filesystem::path& dir) {
  std::ifstream in(dir / "settings.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Parsing without exceptions: bad text yields a discarded value, which fails the is_object check
  // in waitServing.
  return text.empty() ? Json() : Json::parse(text, nullptr, false);
}

int waitServing(const std::filesystem::path& dir, int held) {
  // 500 tries 20 ms apart give about 10 s, plus the time each ping takes.
  for (int i = 0; i < 500; ++i) {
    Json s = readSettings(dir);
    if (s.is_object() && s["token"].is_string() && s["port"].is_number() && s["port"].get<int>() != 0 &&
        s["port"] != held) {
      // A port from settings.json only counts once a ping with the stored token answers 200.
      auto a = httpRequest(s["port"], "GET", "/api/ping", "", {{"X-Token", s["token"]}});
      if (a.status == 200) return s["port"];
    }
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

bool quitLauncher(const std::filesystem::path& dir, int port) {
  return httpRequest(port, "POST", "/api/quit", "", {{"X-Token", readSettings(dir)["token"]}}).status == 200;
}

}  // namespace tavro::testing
