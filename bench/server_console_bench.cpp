// A dedicated server's console under load, in process against the real HTTP API:
//   tavro_server_bench DIR JAVA_HOME FAKE_SERVER_JAR [LINES]
// 1. "Done (" printed → status "running" visible in GET /api/state (20 starts). The fake
//    server stamps the line with its monotonic clock (Java's nanoTime and steady_clock are
//    both CLOCK_MONOTONIC on Linux), so the figure leaves out the server's own start-up.
// 2. The server prints LINES (500,000) console lines as fast as it can: the launcher's CPU
//    time for them, whether the log window holds the last 3,000 lines without a gap, and
//    GET /api/state latencies polled meanwhile (a second run, so the poll's own CPU time
//    stays out of the first figure).
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api/api.h"
#include "app/app.h"
#include "app/settings.h"
#include "core/json_impl.h"
#include "servers/module.h"
#include "tasks/log_buffer.h"

namespace {

using namespace std::chrono;
using namespace tavro;
namespace fs = std::filesystem;

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

struct Bench {
  App& app;
  ServerManager& sm;
  std::string id;
  httplib::Client cli;
  httplib::Headers auth;

  std::string status() {
    auto r = cli.Get("/api/state", auth);
    if (!r) return "";
    auto doc = parseJson(r->body);
    if (!doc) return "";
    for (const auto& s : (*doc)["servers"])
      if (s["id"] == id) return s["status"];
    return "";
  }
  bool logHas(const std::string& text) {
    for (const auto& l : sm.logBuf(id)->Since(0).lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void waitFor(const std::function<bool()>& ok) {
    while (!ok()) std::this_thread::sleep_for(milliseconds(1));
  }
  // Started and waiting for "done" on its input.
  void start() {
    sm.logBuf(id)->Add("bench: start");
    if (auto st = sm.Start(Context::background(), nullptr, id); !st) {
      std::fprintf(stderr, "%s\n", st.error().text().c_str());
      std::exit(1);
    }
    waitFor([&] { return sm.logBuf(id)->Tail(1).find("Preparing level") != std::string::npos; });
  }
  void kill() {
    sm.Kill(id);
    waitFor([&] { return !sm.AnyRunningID(id); });
  }
  // Seconds of launcher CPU from the command to the last line read; the window checked.
  double spam(int lines, bool& windowWhole, double& wallSeconds) {
    std::string last = "spam line " + std::to_string(lines - 1);
    double cpu0 = cpuSeconds();
    auto t0 = steady_clock::now();
    (void)sm.Command(id, "spam " + std::to_string(lines));
    waitFor([&] { return sm.logBuf(id)->Tail(1).find(last) != std::string::npos; });
    wallSeconds = duration<double>(steady_clock::now() - t0).count();
    double cpu = cpuSeconds() - cpu0;
    auto window = sm.logBuf(id)->Since(0).lines;
    windowWhole = window.size() == 3000;
    for (size_t i = 0; windowWhole && i < window.size(); i++)
      windowWhole = window[i].find("spam line " + std::to_string(lines - 3000 + static_cast<int>(i))) != std::string::npos;
    return cpu;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tavro_server_bench DIR JAVA_HOME FAKE_SERVER_JAR [LINES]\n");
    return 2;
  }
  int lines = argc > 4 ? std::atoi(argv[4]) : 500000;
  fs::path dir = argv[1];
  fs::remove_all(dir);
  App& app = *new App(dir);  // left to the process end, like the launcher's own
  (void)updateSettings(app, [&](Settings& s) {
    applyStartupDefaults(s);
    s.port = 0;
    s.javaPath = argv[2];
  });
  if (auto st = api::startHTTP(app); !st) {
    std::fprintf(stderr, "%s\n", st.error().text().c_str());
    return 1;
  }
  Settings s = getSettings(app);
  ServerManager& sm = serverManager(app);
  auto c = sm.Create("bench", "vanilla", "1.21.4", 512, true).value();
  c.installed = true;
  c.command = std::vector<std::string>{"-jar", "server.jar"};
  (void)sm.Save(c);
  fs::copy_file(argv[3], sm.Dir(c.id) / "server.jar");
  std::ofstream(sm.Dir(c.id) / "fake-server.txt") << "wait-done";
  Bench b{app, sm, c.id, httplib::Client("127.0.0.1", s.port), {{"X-Token", s.token}}};

  std::vector<double> doneMs;
  for (int run = 0; run < 20; run++) {
    b.start();
    (void)sm.Command(c.id, "done");
    b.waitFor([&] { return b.status() == "running"; });
    int64_t seen = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
    int64_t printed = 0;  // the stamp of this run's line, the last one in the log
    for (const auto& l : sm.logBuf(c.id)->Since(0).lines)
      if (l.find("Done (") != std::string::npos && l.find(" t=") != std::string::npos)
        printed = std::stoll(l.substr(l.rfind(" t=") + 3));
    doneMs.push_back((seen - printed) / 1e6);
    b.kill();
  }
  std::printf("done_to_running_state_ms_median %.2f\ndone_to_running_state_ms_max %.2f\n", pct(doneMs, 0.5),
              doneMs.empty() ? 0 : *std::max_element(doneMs.begin(), doneMs.end()));

  b.start();
  (void)sm.Command(c.id, "done");
  b.waitFor([&] { return b.status() == "running"; });
  bool whole = false;
  double wall = 0;
  double cpu = b.spam(lines, whole, wall);
  std::printf("console_lines %d\nconsole_wall_s %.2f\nconsole_lines_per_s %.0f\nlauncher_cpu_s %.3f\nwindow_whole %s\n",
              lines, wall, lines / wall, cpu, whole ? "yes" : "NO");

  std::atomic<bool> polling{true};
  std::vector<double> stateMs;
  std::thread poller([&] {
    httplib::Client cli("127.0.0.1", s.port);
    while (polling) {
      auto t0 = steady_clock::now();
      auto r = cli.Get("/api/state", b.auth);
      if (r && r->status == 200) stateMs.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
      std::this_thread::sleep_for(milliseconds(2));
    }
  });
  double cpuPolled = b.spam(lines, whole, wall);
  polling = false;
  poller.join();
  std::printf("polled_run_wall_s %.2f\npolled_run_cpu_s %.3f\npolled_window_whole %s\nstate_requests %zu\n"
              "state_ms_p50 %.2f\nstate_ms_p99 %.2f\nstate_ms_max %.2f\n",
              wall, cpuPolled, whole ? "yes" : "NO", stateMs.size(), pct(stateMs, 0.5), pct(stateMs, 0.99),
              stateMs.empty() ? 0 : *std::max_element(stateMs.begin(), stateMs.end()));
  b.kill();
  std::fflush(stdout);
  std::_Exit(0);
}
