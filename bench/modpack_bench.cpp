// A Modrinth pack of 200 files (1–30 KiB) from a fake service on loopback, imported as a new
// vanilla instance whose game version is already installed, next to downloadAll of the same
// 200 files into a fresh folder: the difference is what the pack logic adds.
#include <benchmark/benchmark.h>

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
      sha512s.push_back(testing::sha512Of(bytes));
      list.push_back({{"path", "mods/f" + std::to_string(i) + ".jar"},
                      {"hashes", {{"sha1", sha1Hex(bytes)}, {"sha512", testing::sha512Of(bytes)}}},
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

void BM_ImportPack200(benchmark::State& state) {
  auto& s = packSetup();
  if (!s.error.empty()) state.SkipWithError(s.error.c_str());
  for (auto _ : state) {
    auto inst = importModpackArchive(s.launcher.app(), Context::background(), nullptr, s.archive, "bench");
    if (!inst) state.SkipWithError(inst.error().text().c_str());
  }
}
BENCHMARK(BM_ImportPack200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// The same 200 jobs; with the pack's SHA-512 (argument 1, what the import sends) or only
// their SHA-1 (argument 0).
void BM_DownloadAll200(benchmark::State& state) {
  auto& s = packSetup();
  int run = 0;
  for (auto _ : state) {
    fs::path dir = s.scratch / ("plain-" + std::to_string(state.range(0)) + "-" + std::to_string(run++));
    std::vector<DL> jobs;
    for (size_t i = 0; i < s.files.size(); ++i)
      jobs.push_back(DL{s.files[i].first, pathToUtf8(dir / ("f" + std::to_string(i) + ".jar")), s.files[i].second,
                        0, false, {}, state.range(0) ? s.sha512s[i] : ""});
    if (auto st = downloadAll(Context::background(), nullptr, "bench", jobs, true); !st)
      state.SkipWithError(st.error().text().c_str());
  }
}
BENCHMARK(BM_DownloadAll200)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace
}  // namespace tavro
