// World backups of a generated 1 GiB world (128 region files whose 4 KiB sectors are three
// quarters random bytes, like compressed chunks, and one quarter zero padding):
//   tavro_backup_bench DIR JAVA_HOME FAKE_SERVER_JAR [MIB]
// 1. A stopped server: ServerManager::Backup next to `zip -1 -r -q` of the same folders,
//    alternating, three runs each (the best of each), and the launcher's resident memory
//    growth during its runs (VmRSS sampled every 5 ms against the level before).
// 2. The same server running the fake server program, asked for 2,000 console lines every
//    100 ms during the backup: the lines that reached the console log while it ran.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/settings.h"
#include "servers/module.h"
#include "tasks/log_buffer.h"

namespace {

using namespace std::chrono;
using namespace tavro;
namespace fs = std::filesystem;

long rssKiB() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

void makeWorld(const fs::path& dir, int mib) {
  uint64_t seed = 88172645463325252ull;
  auto next = [&] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  std::string sector(4096, '\0');
  int files = std::max(1, mib / 8);
  for (int f = 0; f < files; f++) {
    fs::path region = dir / (f % 8 == 7 ? "world_nether/DIM-1/region" : "world/region");
    fs::create_directories(region);
    std::ofstream out(region / ("r." + std::to_string(f) + ".0.mca"), std::ios::binary);
    for (int s = 0; s < 8 * 256; s++) {
      for (size_t i = 0; i < 3072; i += 8) {
        uint64_t v = next();
        std::memcpy(sector.data() + i, &v, 8);
      }
      out.write(sector.data(), static_cast<std::streamsize>(sector.size()));
    }
  }
  std::ofstream(dir / "world/level.dat") << "level";
}

double secondsSince(steady_clock::time_point since) { return duration<double>(steady_clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tavro_backup_bench DIR JAVA_HOME FAKE_SERVER_JAR [MIB]\n");
    return 2;
  }
  int mib = argc > 4 ? std::atoi(argv[4]) : 1024;
  fs::path dir = argv[1];
  fs::remove_all(dir);
  App& app = *new App(dir / "data");  // left to the process end, like the launcher's own
  (void)updateSettings(app, [&](Settings& s) { s.javaPath = argv[2]; });
  ServerManager& sm = serverManager(app);
  auto c = sm.Create("bench", "vanilla", "1.21.4", 512, true).value();
  c.installed = true;
  c.command = std::vector<std::string>{"-jar", "server.jar"};
  c.keepBackups = 1;
  (void)sm.Save(c);
  fs::copy_file(argv[3], sm.Dir(c.id) / "server.jar");
  makeWorld(sm.Dir(c.id), mib);
  std::printf("world_mib %d\n", mib);

  double ours = 1e9, zip = 1e9;
  long peakGrowth = 0;
  for (int run = 0; run < 3; run++) {
    long before = rssKiB(), peak = before;
    std::atomic<bool> done{false};
    std::thread sampler([&] {
      while (!done) {
        peak = std::max(peak, rssKiB());
        std::this_thread::sleep_for(5ms);
      }
    });
    auto t0 = steady_clock::now();
    auto made = sm.Backup(Context::background(), nullptr, c.id);
    ours = std::min(ours, secondsSince(t0));
    done = true;
    sampler.join();
    if (!made) {
      std::fprintf(stderr, "backup: %s\n", made.error().text().c_str());
      return 1;
    }
    peakGrowth = std::max(peakGrowth, peak - before);

    fs::remove(dir / "zip.zip");
    std::string cmd = "cd '" + sm.Dir(c.id).string() + "' && zip -1 -r -q '" + (dir / "zip.zip").string() +
                      "' world world_nether";
    t0 = steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "zip failed\n");
      return 1;
    }
    zip = std::min(zip, secondsSince(t0));
  }
  auto list = sm.backups(c.id);
  std::printf("backup_seconds %.2f\nzip_seconds %.2f\nratio %.2f\nrss_growth_mib %.1f\nbackup_mib %.0f zip_mib %.0f\n", ours,
              zip, ours / zip, peakGrowth / 1024.0, list.empty() ? 0.0 : list[0].size / 1048576.0,
              fs::file_size(dir / "zip.zip") / 1048576.0);

  // The console while a running server is backed up.
  if (auto st = sm.Start(Context::background(), nullptr, c.id); !st) {
    std::fprintf(stderr, "start: %s\n", st.error().text().c_str());
    return 1;
  }
  auto log = sm.logBuf(c.id);
  auto running = [&] {
    auto p = sm.proc(c.id);
    if (!p) return false;
    std::lock_guard lk(p->mu);
    return p->status == "running";
  };
  while (!running()) std::this_thread::sleep_for(20ms);
  std::atomic<bool> copying{true};
  std::thread spammer([&] {
    while (copying) {
      (void)sm.Command(c.id, "spam 2000");
      std::this_thread::sleep_for(100ms);
    }
  });
  int64_t first = log->Since(INT64_MAX).next;
  auto t0 = steady_clock::now();
  auto made = sm.Backup(Context::background(), nullptr, c.id);
  double live = secondsSince(t0);
  copying = false;
  spammer.join();
  int64_t read = log->Since(INT64_MAX).next - first;
  sm.Stop(c.id, true);
  if (!made) {
    std::fprintf(stderr, "live backup: %s\n", made.error().text().c_str());
    return 1;
  }
  std::printf("live_backup_seconds %.2f\nconsole_lines_read_meanwhile %lld (%.0f per second)\n", live,
              static_cast<long long>(read), read / live);
  std::fflush(stdout);
  std::_Exit(0);
}
