// A Modrinth pack of 200 files (1–30 KiB) from a fake service on loopback, imported as a new
// vanilla instance whose game version is already installed, next to downloadAll of the same
// 200 files into a fresh folder: the difference is what the pack logic adds.
//
//   tavro_micro_bench --benchmark_filter=ImportPack
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "catalog/modpack.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"
#include "fakes/vanilla_fixture.h"
#include "fakes/zip_builder.h"
#include "instances/instance.h"
#include "remote/downloads.h"
#include "util/ids.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// One service and one launcher for the whole run, never torn down (their threads would
// outlive the benchmark library's exit otherwise).
struct PackSetup {
  testing::FakeService svc;
  testing::TestApp launcher;
  testing::TempDir scratch;
  fs::path archive;
  std::vector<std::pair<std::string, std::string>> files;  // address, SHA-1
  std::vector<std::string> sha512s;
  std::string error;

  PackSetup() {
    App& app = launcher.app();
    app.endpoints = svc.endpoints();
    (void)updateSettings(app, [](Settings& s) { s.noSystemJava = true; });
    testing::VanillaFixture fx;
    fx.opts.serveOptional = true;
    fx.serve(svc);
    Json list = Json::array();
    uint64_t seed = 88172645463325252ull;
    for (int i = 0; i < 200; ++i) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      std::string bytes(1024 + seed % (29 * 1024), '\0');
      for (auto& ch : bytes) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        ch = static_cast<char>(seed);
      }
      std::string path = "/cdn/f" + std::to_string(i) + ".jar";
      svc.file(path, bytes);
      files.emplace_back(svc.url() + path, sha1Hex(bytes));
      sha512s.push_back(sha512Hex(bytes));
      list.push_back({{"path", "mods/f" + std::to_string(i) + ".jar"},
                      {"hashes", {{"sha1", sha1Hex(bytes)}, {"sha512", sha512Hex(bytes)}}},
                      {"downloads", {svc.url() + path}},
                      {"fileSize", bytes.size()}});
    }
    Json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1"}, {"name", "Bench"},
                  {"files", list}, {"dependencies", {{"minecraft", "1.20.1"}}}};
    archive = testing::makeZip(scratch / "bench.mrpack", {{"modrinth.index.json", index.dump()}});
    // The game version is installed once, before anything is timed.
    auto first = importModpackArchive(app, Context::background(), nullptr, archive, "warm-up");
    if (!first) error = first.error().text();
  }
};

PackSetup& packSetup() {
  static auto* s = new PackSetup;
  return *s;
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Each iteration times, back to back so that the machine's load touches all three alike: the
// import of the pack; downloadAll of the same 200 jobs (the pack's SHA-512s) into a fresh
// folder; and the creation and install of an instance of the same (present) game version,
// which the import does before its files. Counters are medians over the iterations.
void BM_ImportPack200(benchmark::State& state) {
  auto& s = packSetup();
  if (!s.error.empty()) state.SkipWithError(s.error.c_str());
  App& app = s.launcher.app();
  std::vector<double> importMs, downloadMs, instanceMs, ratio, filesRatio;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto inst = importModpackArchive(app, Context::background(), nullptr, s.archive, "bench");
    importMs.push_back(msSince(t0));
    if (!inst) state.SkipWithError(inst.error().text().c_str());

    fs::path dir = s.scratch / ("plain-" + randID(4));
    std::vector<DL> jobs;
    for (size_t i = 0; i < s.files.size(); ++i)
      jobs.push_back(DL{s.files[i].first, pathToUtf8(dir / ("f" + std::to_string(i) + ".jar")), s.files[i].second,
                        0, false, {}, s.sha512s[i]});
    t0 = std::chrono::steady_clock::now();
    if (auto st = downloadAll(Context::background(), nullptr, "bench", jobs, true); !st)
      state.SkipWithError(st.error().text().c_str());
    downloadMs.push_back(msSince(t0));

    t0 = std::chrono::steady_clock::now();
    Instance plain = newInstance("plain", "1.20.1", "vanilla", "");
    if (!saveInstance(app, plain) || !installInstance(app, Context::background(), nullptr, plain))
      state.SkipWithError("instance install failed");
    instanceMs.push_back(msSince(t0));

    ratio.push_back(importMs.back() / downloadMs.back());
    filesRatio.push_back((importMs.back() - instanceMs.back()) / downloadMs.back());
  }
  state.counters["import_ms"] = median(importMs);
  state.counters["downloadAll_ms"] = median(downloadMs);
  state.counters["instance_ms"] = median(instanceMs);
  state.counters["import_per_downloadAll"] = median(ratio);
  state.counters["files_per_downloadAll"] = median(filesRatio);
}
BENCHMARK(BM_ImportPack200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace
}  // namespace tavro
