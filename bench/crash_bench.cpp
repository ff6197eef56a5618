// Crash analysis of an instance whose latest.log has grown to 200 MB, with the 300 jars of
// mod_jar_bench.cpp in its mods folder (or none, to see the logs' part alone) and a crash
// report: the analysis reads the last 400 KB of each log and every jar's metadata once, so its
// time and memory do not follow the log's size. The target is under 50 ms; the resident-memory
// peak above the state before the runs shows what the reading costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_jars.h"
#include "proc_memory.h"
#include "fakes/test_app.h"
#include "instances/instance.h"
#include "modfix/crash.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Writes `bytes` of ordinary game output with the crash's own lines `beforeEnd` bytes from
// the end, in chunks, so the benchmark itself never holds the log.
void writeLog(const fs::path& path, size_t bytes, size_t beforeEnd, const std::string& cause) {
  std::ofstream out(path, std::ios::binary);
  const std::string line = "[14:02:11] [Server thread/INFO]: [Not Secure] <Player> chunk 12,-4 saved in 3 ms\n";
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk += line;
  size_t written = 0;
  bool causeWritten = false;
  while (written < bytes) {
    if (!causeWritten && written + chunk.size() >= bytes - beforeEnd) {
      const std::string head = chunk.substr(0, bytes - beforeEnd - written);
      out << head << '\n' << cause;
      written += head.size() + 1 + cause.size();
      causeWritten = true;
      continue;
    }
    const size_t n = std::min(chunk.size(), bytes - written);
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    written += n;
  }
}

void BM_CrashSuspectsHugeLatestLog(benchmark::State& state) {
  const auto& paths = bench::modJarPaths();
  testing::TestApp t;
  Instance inst = newInstance("Бенчмарк", "1.20.1", "fabric", "0.15.11");
  (void)saveInstance(t.app(), inst);
  const fs::path game = instanceGameDir(t.app(), inst);
  fs::create_directories(game / "mods");
  fs::create_directories(game / "logs");
  fs::create_directories(game / "crash-reports");
  for (const auto& p : paths) {
    if (state.range(0) == 0) break;
    std::error_code ec;
    fs::create_hard_link(p, game / "mods" / p.filename(), ec);
    if (ec) fs::copy_file(p, game / "mods" / p.filename());
  }
  writeLog(game / "logs" / "latest.log", size_t(200) << 20, 300'000,
           "[main/ERROR]: Mixin apply for mod mod42 failed mod42.mixins.json:MixinA from mod mod42\n"
           "[Render thread/ERROR]: Caught exception in mod7.mixins.json:MixinB from mod mod7\n"
           "\t - Mod 'Mod' (mod17) 1.0 requires any version of fabric, which is missing!\n");
  (void)writeFileAtomic(game / "crash-reports" / "crash-2026-12-17_10.00.00-client.txt",
                        "---- Minecraft Crash Report ----\nSuspected Mods: Mod (mod99)\n");

  // The peak is measured from here: building the jars and the log is not the analysis.
  bench::resetPeak();
  const double before = bench::procStatusKiB("VmRSS:");
  const Context ctx = Context::background();
  std::vector<CrashSuspect> found;
  for (auto _ : state) found = crashSuspects(t.app(), ctx, inst);
  state.counters["suspects"] = double(found.size());
  state.counters["peakGrowthKiB"] = bench::procStatusKiB("VmHWM:") - before;
}
BENCHMARK(BM_CrashSuspectsHugeLatestLog)->Arg(300)->Arg(0)->ArgName("jars")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro
