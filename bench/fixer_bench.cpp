// A dry-run check of an instance whose mods folder holds the 300 jars of mod_jar_bench.cpp,
// against fake catalogue and loader services on loopback: one check reads every jar once (as
// BM_ReadModMeta does) and runs the steps; the target is at most twice that reading time.
// The instance is Fabric on an old loader, so the Forge and NeoForge jars are planned for
// porting and the loader step asks the fake meta service for its versions.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_jars.h"
#include "fakes/fake_service.h"
#include "fakes/test_app.h"
#include "instances/instance.h"
#include "modfix/fixer.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

void BM_FixerDryRunCheck(benchmark::State& state) {
  const auto& paths = bench::modJarPaths();
  testing::FakeService svc;
  testing::TestApp t;
  t.app().endpoints = svc.endpoints();
  svc.json("/fabricMeta/v2/versions/loader/1.20.1",
           R"([{"loader":{"version":"0.16.14","stable":true}},{"loader":{"version":"0.15.11","stable":true}}])");
  Instance inst = newInstance("Бенчмарк", "1.20.1", "fabric", "0.14.21");
  (void)saveInstance(t.app(), inst);
  const fs::path mods = instanceGameDir(t.app(), inst) / "mods";
  fs::create_directories(mods);
  for (const auto& p : paths) {
    std::error_code ec;
    fs::create_hard_link(p, mods / p.filename(), ec);
    if (ec) fs::copy_file(p, mods / p.filename());
  }
  const Context ctx = Context::background();
  FixReport rep;
  for (auto _ : state) rep = checkInstance(t.app(), ctx, nullptr, inst, false);
  state.counters["actions"] = double(rep.actions.size());
  state.counters["mods"] = double(rep.mods);
}
BENCHMARK(BM_FixerDryRunCheck)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro
