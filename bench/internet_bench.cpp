// Opening a running server to the internet against a fake home router on loopback:
//   tavro_internet_bench DIR JAVA_HOME FAKE_SERVER_JAR
// 1. From the router's first SSDP answer to the "open" status (a fresh search each run), and
//    the same with the router already known (20 runs each).
// 2. A router that has gone silent: how long one SOAP request waits, and a whole opening.
// 3. No router at all: how long the search takes to give up.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/settings.h"
#include "core/clock.h"
#include "fakes/fake_gateway.h"
#include "netreach/module.h"
#include "servers/module.h"

namespace {

using namespace std::chrono;
using namespace tavro;
namespace fs = std::filesystem;

double ms(steady_clock::duration d) { return duration_cast<microseconds>(d).count() / 1000.0; }

double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tavro_internet_bench DIR JAVA_HOME FAKE_SERVER_JAR\n");
    return 2;
  }
  fs::path dir = argv[1];
  fs::remove_all(dir);
  testing::FakeGateway gw;
  testing::FakeService echo;
  echo.answer("GET /", {.body = "203.0.113.7", .contentType = "text/plain"});
  App& app = *new App(dir);  // left to the process end, like the launcher's own
  app.endpoints.ssdp = gw.ssdpAddress();
  app.endpoints.publicIp = {echo.url()};
  (void)updateSettings(app, [&](Settings& s) { s.javaPath = argv[2]; });
  ServerManager& sm = serverManager(app);
  auto c = sm.Create("bench", "vanilla", "1.21.4", 512, true).value();
  c.installed = true;
  c.command = std::vector<std::string>{"-jar", "server.jar"};
  (void)sm.Save(c);
  fs::copy_file(argv[3], sm.Dir(c.id) / "server.jar");
  if (auto st = sm.Start(Context::background(), nullptr, c.id); !st) {
    std::fprintf(stderr, "%s\n", st.error().text().c_str());
    return 1;
  }
  auto& net = *app.module<netreach::NetreachModule>().access;

  std::vector<double> cold, warm;
  for (int run = 0; run < 40; ++run) {
    bool fresh = run < 20;
    if (fresh) clock::advance(seconds(601));  // the known router is forgotten
    size_t answersBefore = gw.answersSent().size();
    auto began = steady_clock::now();
    auto s = net.openInternet(c.id);
    auto ended = steady_clock::now();
    if (s.state != "open") {
      std::fprintf(stderr, "run %d: %s %s\n", run, s.state.c_str(), s.error.c_str());
      return 1;
    }
    if (fresh) {
      auto answers = gw.answersSent();
      if (answers.size() <= answersBefore) return 1;
      cold.push_back(ms(ended - answers[answersBefore]));
    } else {
      warm.push_back(ms(ended - began));
    }
    net.closeInternet(c.id);
  }
  std::printf("open_after_ssdp_answer_ms_median %.2f\nopen_after_ssdp_answer_ms_max %.2f\n", pct(cold, 0.5),
              *std::max_element(cold.begin(), cold.end()));
  std::printf("open_known_router_ms_median %.2f\nopen_known_router_ms_max %.2f\n", pct(warm, 0.5),
              *std::max_element(warm.begin(), warm.end()));

  testing::FakeGateway::Settings silent;
  silent.silent = true;
  gw.configure(silent);
  auto found = netreach::gatewayFromLocation(Context::background(), gw.descriptionURL()).value();
  auto began = steady_clock::now();
  (void)found.externalIP(Context::background());
  std::printf("silent_router_one_request_s %.2f\n", ms(steady_clock::now() - began) / 1000);
  size_t asked = gw.soapActions().size();
  began = steady_clock::now();
  auto s = net.openInternet(c.id);
  std::printf("silent_router_opening_s %.2f (%s: %s; %zu router requests)\n", ms(steady_clock::now() - began) / 1000,
              s.state.c_str(), s.error.c_str(), gw.soapActions().size() - asked);

  testing::FakeGateway::Settings quiet;
  quiet.answerSearches = false;
  gw.configure(quiet);
  clock::advance(seconds(601));
  began = steady_clock::now();
  s = net.openInternet(c.id);
  std::printf("no_router_opening_s %.2f (%s)\n", ms(steady_clock::now() - began) / 1000, s.state.c_str());

  sm.Kill(c.id);
  std::fflush(stdout);
  std::_Exit(0);  // the silent gateway's held requests need not be waited for
}
