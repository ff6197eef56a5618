// The catalogue search route in front of a fake Modrinth, next to the same request sent to
// the fake directly (the difference is what the launcher adds), and the listing of a mods
// folder of 1,000 files with a 1,000-entry sidecar, JSON answer included.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/json_fields.h"
#include "core/json_impl.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"
#include "instances/content.h"
#include "util/files.h"

namespace tavro {
namespace {

// One fake Modrinth and one launcher for the whole run, never torn down (their threads
// would outlive the benchmark library's exit otherwise).
struct SearchSetup {
  testing::FakeService svc;
  testing::TestApp launcher;
  SearchSetup() {
    launcher.app().endpoints = svc.endpoints();
    svc.json("/modrinthApi/search", testing::modrinthSearchAnswer(1234));
  }
};

SearchSetup& searchSetup() {
  static auto* s = new SearchSetup;
  return *s;
}

// Times each request on a kept-alive connection and reports the median.
void timeRequests(benchmark::State& state, int port, const std::string& target, const httplib::Headers& headers) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_keep_alive(true);
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto res = cli.Get(target, headers);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (!res || res->status != 200) state.SkipWithError("request failed");
  }
  std::nth_element(us.begin(), us.begin() + us.size() / 2, us.end());
  state.counters["median_us"] = us.empty() ? 0 : us[us.size() / 2];
}

// The request the launcher makes, with the encodings its client accepts (the fake service
// then spends most of its time compressing).
void BM_SearchAtTheService(benchmark::State& state) {
  auto& s = searchSetup();
  timeRequests(state, s.svc.port(),
               "/modrinthApi/search?query=sodium&facets=%5B%5B%22project_type%3Amod%22%5D%5D&index=relevance&limit=24"
               "&offset=0",
               {{"Accept-Encoding", "deflate, gzip, br, zstd"}});
}
BENCHMARK(BM_SearchAtTheService)->Iterations(2000);

void BM_SearchThroughTheLauncher(benchmark::State& state) {
  auto& s = searchSetup();
  timeRequests(state, s.launcher.port(), "/api/content/search?source=modrinth&type=mod&q=sodium",
               {{"X-Token", s.launcher.token()}, {"Accept-Encoding", "gzip, deflate, br, zstd"}});
}
BENCHMARK(BM_SearchThroughTheLauncher)->Iterations(2000);

void BM_ListContent1000(benchmark::State& state) {
  testing::TempDir dir;
  auto root = dir.path() / "minecraft";
  Json sidecar = Json::object();
  for (int i = 0; i < 1000; ++i) {
    std::string name = "mod-" + std::to_string(i) + (i % 10 == 0 ? ".jar.disabled" : ".jar");
    dir.write("minecraft/mods/" + name, std::string(1000 + i, 'x'));
    ContentMeta m{"modrinth", "proj" + std::to_string(i), "ver" + std::to_string(i), "Mod number " + std::to_string(i),
                  "https://cdn.modrinth.com/data/proj" + std::to_string(i) + "/icon.png"};
    sidecar["mods/mod-" + std::to_string(i) + ".jar"] = toJson(m);
  }
  if (!writeJSON(root / kContentSidecar, sidecar)) state.SkipWithError("sidecar not written");
  for (auto _ : state) {
    auto files = listContent(root, "mods");
    if (!files || files->size() != 1000) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(jsonCompact(toJsonValue(*files)));
  }
}
BENCHMARK(BM_ListContent1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro
