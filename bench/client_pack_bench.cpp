// The .mrpack for friends of a Fabric server with the 300 jars of mod_jar_bench.cpp
// (0.1–5 MB each) in its mods folder, streamed into a sink that only counts bytes, beside
// reading the same jars whole: the pack is written front to back as it is read, so its time
// should follow the disk's and its memory should not follow the pack's size (target: resident
// growth under 20 MB).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_jars.h"
#include "proc_memory.h"
#include "fakes/test_app.h"
#include "servers/module.h"
#include "servers/server_manager.h"
#include "util/file_io.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

void BM_ClientPack300Mods(benchmark::State& state) {
  const auto& paths = bench::modJarPaths();
  testing::TestApp t;
  ServerManager& sm = serverManager(t.app());
  auto c = sm.Create("Бенчмарк", "fabric", "1.20.1", 1024, true).value();
  c.loaderVersion = "0.16.14";
  (void)sm.Save(c);
  fs::create_directories(sm.Dir(c.id) / "mods");
  for (const auto& p : paths) {
    std::error_code ec;
    fs::create_hard_link(p, sm.Dir(c.id) / "mods" / p.filename(), ec);
    if (ec) fs::copy_file(p, sm.Dir(c.id) / "mods" / p.filename());
  }
  bench::resetPeak();
  const double before = bench::procStatusKiB("VmRSS:");
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    auto st = sm.writeClientPack([&bytes](std::string_view b) { bytes += b.size(); return true; }, c, "play.example.org");
    if (!st) state.SkipWithError(st.error().text().c_str());
  }
  state.counters["packMB"] = double(bytes) / (1 << 20);
  state.counters["MBps"] = benchmark::Counter(double(bytes) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peakGrowthKiB"] = bench::procStatusKiB("VmHWM:") - before;
}
BENCHMARK(BM_ClientPack300Mods)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same jars read whole, for the disk's (here: the page cache's) speed.
void BM_ReadThe300Jars(benchmark::State& state) {
  const auto& paths = bench::modJarPaths();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& p : paths) {
      auto data = readFile(p);
      bytes += data ? data->size() : 0;
    }
  }
  state.counters["MBps"] = benchmark::Counter(double(bytes) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadThe300Jars)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavro
