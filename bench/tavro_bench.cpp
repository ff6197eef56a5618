//   tavro_bench startup EXE DATA_DIR   start-to-ping time and idle resident memory of the launcher
//   tavro_bench idle EXE DATA_DIR N    ping times of the launcher while N connections that never
//                                      send a byte are held open to it, its threads and memory
//   tavro_bench hello PORT             minimal cpp-httplib server answering "hello" (the baseline)
//   tavro_bench upload SIZE_MB         streams a multipart upload of SIZE_MB through the real
//                                      HTTP server into saveUploads; reports resident memory growth
//   tavro_bench gen DIR N [MIN MAX]    writes N files of 1-30 KB (or of MIN-MAX bytes, sizes
//                                      log-uniform) into DIR and DIR.list ("name sha1" per line)
//   tavro_bench serve DIR PORT         serves DIR over HTTP on 127.0.0.1:PORT (our HTTP server)
//   tavro_bench download LIST BASE DEST [--fetch-only]  fetches every file of LIST from BASE
//                                      into DEST with downloadAll, then times the skip checks
//                                      (size, hash) unless --fetch-only
//   tavro_bench launch DIR JAVA_HOME GAME_JAR  times launchInstance of an installed version
//                                      with 4,000 assets and 30 libraries, up to the game's start
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "game/module.h"
#include "api/router.h"
#include "api/server.h"
#include "core/json_impl.h"
#include "accounts/account.h"
#include "api/static_files.h"
#include "app/app.h"
#include "instances/launch.h"
#include "instances/instance.h"
#include "remote/downloads.h"
#include "util/ids.h"
#include "util/uploads.h"
// Benchmark helpers run by bench/run.sh:

extern char** environ;

namespace {

using namespace std::chrono;

long statusKB(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  return -1;
}

constexpr const char* kBenchToken = "0123456789abcdef0123456789abcdef";

// Starts the launcher on a fresh data folder with a fixed free port and token, so the ping can
// start before settings.json exists; returns its pid, or -1.
pid_t spawnLauncher(const char* exe, const std::string& dir, int port) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/settings.json") << "{\"token\":\"" << kBenchToken << "\",\"port\":" << port << "}";
  std::string data = "TAVRO_DATA=" + dir;
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(data.data());
  envp.push_back(const_cast<char*>("TAVRO_NO_WINDOW=1"));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(exe), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  return posix_spawn(&pid, exe, &fa, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// Pings on a new connection until the launcher answers; false after 4 s.
bool waitForPing(int port) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(0, 100000);
  for (int i = 0; i < 20000; ++i) {
    auto r = cli.Get("/api/ping", {{"X-Token", kBenchToken}});
    if (r && r->status == 200) return true;
    std::this_thread::sleep_for(microseconds(200));
  }
  return false;
}

int startup(const char* exe, const std::string& dir) {
  int port = 47400 + getpid() % 500;
  auto t0 = steady_clock::now();
  pid_t pid = spawnLauncher(exe, dir, port);
  if (pid < 0) return 1;
  double ms = waitForPing(port) ? duration<double, std::milli>(steady_clock::now() - t0).count() : -1;
  std::this_thread::sleep_for(seconds(2));
  long rss = statusKB(pid, "VmRSS:");
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::printf("startup_to_ping_ms %.1f\nidle_rss_kb %ld\n", ms, rss);
  return ms < 0;
}

// Holds `quiet` connections open that never send a byte, then times 200 pings, each on a new
// connection as a page's requests may be, and reads the launcher's threads and memory.
int idle(const char* exe, const std::string& dir, int quiet) {
  int port = 47400 + getpid() % 500;
  pid_t pid = spawnLauncher(exe, dir, port);
  if (pid < 0 || !waitForPing(port)) return 1;
  long rssBefore = statusKB(pid, "VmRSS:");
  std::vector<int> held;
  for (int i = 0; i < quiet; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
    held.push_back(fd);
  }
  std::this_thread::sleep_for(milliseconds(500));
  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    httplib::Client cli("127.0.0.1", port);
    auto t0 = steady_clock::now();
    auto r = cli.Get("/api/ping", {{"X-Token", kBenchToken}});
    if (!r || r->status != 200) return 1;
    ms.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
  }
  long threads = statusKB(pid, "Threads:");
  long rssAfter = statusKB(pid, "VmRSS:");
  std::sort(ms.begin(), ms.end());
  std::printf("quiet_connections %d\nping_p50_ms %.2f\nping_p99_ms %.2f\nping_max_ms %.2f\nthreads %ld\n"
              "rss_before_kb %ld\nrss_with_quiet_kb %ld\n",
              quiet, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), threads, rssBefore, rssAfter);
  for (int fd : held) close(fd);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return 0;
}

int hello(int port) {
  httplib::Server svr;
  svr.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
  svr.set_keep_alive_max_count(100000);
  svr.set_tcp_nodelay(true);
  return svr.listen("127.0.0.1", port) ? 0 : 1;
}

int upload(long sizeMB) {
  using namespace tavro;
  auto dir = std::filesystem::temp_directory_path() / ("tavro-upload-bench-" + std::to_string(getpid()));
  auto srv = api::HttpServer::listen("127.0.0.1", 0, [&](api::Request& req, api::Response& res) {
    auto saved = saveUploads(req.ctx, req.uploadForm(), dir);
    if (saved) (void)saved->commit();
    api::sendJSON(res, saved ? Json{{"files", saved->paths().size()}} : Json{{"error", saved.error().text()}});
  });
  if (!srv) return 1;
  (*srv)->start();
  long before = statusKB(0, "VmRSS:");

  // The client streams the form from a fixed buffer in a thread of its own.
  const std::string boundary = "tavrobenchboundary";
  const std::string head = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n";
  const std::string tail = "\r\n--" + boundary + "--\r\n";
  const size_t payload = static_cast<size_t>(sizeMB) << 20;
  const size_t total = head.size() + payload + tail.size();
  std::string chunk(1 << 20, 'x');
  httplib::Client cli("127.0.0.1", (*srv)->port());
  cli.set_read_timeout(600, 0);
  cli.set_write_timeout(600, 0);
  auto t0 = steady_clock::now();
  auto r = cli.Post(
      "/upload", total,
      [&](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset < head.size()) return sink.write(head.data() + offset, head.size() - offset);
        size_t inPayload = offset - head.size();
        if (inPayload < payload) return sink.write(chunk.data(), std::min(chunk.size(), payload - inPayload));
        size_t inTail = inPayload - payload;
        return sink.write(tail.data() + inTail, tail.size() - inTail);
      },
      "multipart/form-data; boundary=" + boundary);
  double secs = duration<double>(steady_clock::now() - t0).count();
  long peak = statusKB(0, "VmHWM:");
  std::error_code ec;
  auto stored = std::filesystem::file_size(dir / "big.bin", ec);
  std::filesystem::remove_all(dir, ec);
  std::printf("upload_status %d\nupload_stored_bytes %llu\nupload_seconds %.2f\nrss_before_kb %ld\npeak_rss_kb %ld\n"
              "rss_growth_kb %ld\n",
              r ? r->status : 0, static_cast<unsigned long long>(stored), secs, before, peak, peak - before);
  return !(r && r->status == 200 && stored == payload);
}

// Random bytes from a fixed seed, so every run serves the same files and nothing compresses.
// With minBytes/maxBytes the sizes are log-uniform, as many files per decade of size.
int gen(const std::string& dir, int n, double minBytes = 0, double maxBytes = 0) {
  std::filesystem::create_directories(dir);
  std::ofstream list(dir + ".list");
  uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < n; ++i) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;  // [0, 1) from 53 bits
    size_t size = maxBytes > 0 ? static_cast<size_t>(minBytes * std::pow(maxBytes / minBytes, unit))
                               : 1024 + seed % (29 * 1024);
    std::string data(size, '\0');
    for (auto& ch : data) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      ch = static_cast<char>(seed);
    }
    std::string name = "f" + std::to_string(i) + ".bin";
    std::ofstream(dir + "/" + name, std::ios::binary) << data;
    list << name << " " << tavro::sha1Hex(data) << "\n";
  }
  return 0;
}

int serve(const std::string& dir, int port) {
  using namespace tavro;
  auto srv = api::HttpServer::listen("127.0.0.1", port, [dir](api::Request& req, api::Response& res) {
    api::serveFile(req, res, std::filesystem::path(dir) / req.path.substr(1));
  });
  if (!srv) return 1;
  (*srv)->start();
  for (;;) std::this_thread::sleep_for(hours(1));
}

int download(const std::string& listPath, const std::string& base, const std::string& dest, bool fetchOnly) {
  using namespace tavro;
  std::vector<DL> jobs;
  std::ifstream list(listPath);
  std::string name, sha;
  while (list >> name >> sha) jobs.push_back(DL{base + "/" + name, dest + "/" + name, sha, 0, false, {}});
  auto ctx = Context::background();
  auto t0 = steady_clock::now();
  auto st = downloadAll(ctx, nullptr, "bench", jobs, true);
  double fetch = duration<double>(steady_clock::now() - t0).count();
  if (!st) {
    std::fprintf(stderr, "%s\n", st.error().text().c_str());
    return 1;
  }
  if (fetchOnly) {
    std::printf("files %zu\nfetch_seconds %.3f\n", jobs.size(), fetch);
    return 0;
  }
  // Median of five runs of each skip check.
  auto medianMs = [&](bool checkHash) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
      auto s = steady_clock::now();
      (void)downloadAll(ctx, nullptr, "bench", jobs, checkHash);
      ms.push_back(duration<double, std::milli>(steady_clock::now() - s).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[2];
  };
  double skipSize = medianMs(false);
  double skipHash = medianMs(true);
  std::printf("files %zu\nfetch_seconds %.3f\nskip_size_ms %.2f\nskip_hash_ms %.2f\n", jobs.size(), fetch, skipSize,
              skipHash);
  return 0;
}

int launch(const std::string& dirArg, const std::string& javaHome, const std::string& gameJar) {
  using namespace tavro;
  namespace fs = std::filesystem;
  fs::path dir = dirArg;
  fs::remove_all(dir);
  App& app = *new App(dir);
  (void)updateSettings(app, applyStartupDefaults);
  fs::path mc = app.mcDir;

  // An installed version: game jar, 30 libraries, an asset index of 4,000 objects.
  Json objects = Json::object();
  for (int i = 0; i < 4000; ++i) {
    std::string content = "asset " + std::to_string(i);
    std::string hash = sha1Hex(content);
    fs::create_directories(mc / "assets/objects" / hash.substr(0, 2));
    std::ofstream(mc / "assets/objects" / hash.substr(0, 2) / hash) << content;
    objects["a/" + std::to_string(i) + ".png"] = {{"hash", hash}, {"size", content.size()}};
  }
  std::string index = Json{{"objects", objects}}.dump();
  fs::create_directories(mc / "assets/indexes");
  std::ofstream(mc / "assets/indexes/bench.json") << index;
  Json libs = Json::array();
  for (int i = 0; i < 30; ++i) {
    std::string rel = "org/bench/lib" + std::to_string(i) + "/1.0/lib" + std::to_string(i) + "-1.0.jar";
    fs::create_directories((mc / "libraries" / rel).parent_path());
    std::ofstream(mc / "libraries" / rel) << "library " << i;
    libs.push_back({{"name", "org.bench:lib" + std::to_string(i) + ":1.0"},
                    {"downloads", {{"artifact", {{"path", rel}, {"url", "http://127.0.0.1:1/" + rel},
                                                 {"size", ("library " + std::to_string(i)).size()}}}}}});
  }
  fs::create_directories(mc / "versions/bench");
  fs::copy_file(gameJar, mc / "versions/bench/bench.jar", fs::copy_options::overwrite_existing);
  Json version = {{"id", "bench"},
                  {"mainClass", "FakeGame"},
                  {"arguments", {{"game", {"--username", "${auth_player_name}"}}, {"jvm", {"-cp", "${classpath}"}}}},
                  {"assetIndex", {{"id", "bench"}, {"url", "http://127.0.0.1:1/index"}, {"sha1", sha1Hex(index)},
                                  {"size", index.size()}}},
                  {"downloads", {{"client", {{"url", "http://127.0.0.1:1/client"}, {"size", fs::file_size(gameJar)}}}}},
                  {"libraries", libs}};
  std::ofstream(mc / "versions/bench/bench.json") << version.dump();

  (void)addOfflineAccount(app, "Bench");
  Instance inst = newInstance("bench", "bench", "", "");
  inst.installed = true;
  inst.javaPath = javaHome;
  (void)saveInstance(app, inst);
  fs::create_directories(instanceGameDir(app, inst));
  std::ofstream(instanceGameDir(app, inst) / "fake-game.txt") << "wait";

  std::vector<double> ms;
  for (int run = 0; run < 7; ++run) {
    auto t0 = steady_clock::now();
    auto st = launchInstance(app, Context::background(), nullptr, inst);
    ms.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().text().c_str());
      return 1;
    }
    gameManager(app).Kill(inst.id);
    while (gameManager(app).IsRunning(inst.id)) std::this_thread::sleep_for(milliseconds(5));
  }
  std::sort(ms.begin(), ms.end());
  std::printf("launch_to_start_ms_median %.1f\nlaunch_to_start_ms_min %.1f\nlaunch_to_start_ms_max %.1f\n", ms[3], ms[0],
              ms.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "startup" && argc == 4) return startup(argv[2], argv[3]);
  if (mode == "idle" && argc == 5) return idle(argv[2], argv[3], std::atoi(argv[4]));
  if (mode == "hello" && argc == 3) return hello(std::atoi(argv[2]));
  if (mode == "upload" && argc == 3) return upload(std::atol(argv[2]));
  if (mode == "gen" && argc == 4) return gen(argv[2], std::atoi(argv[3]));
  if (mode == "gen" && argc == 6) return gen(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atof(argv[5]));
  if (mode == "serve" && argc == 4) return serve(argv[2], std::atoi(argv[3]));
  if (mode == "download" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "--fetch-only")))
    return download(argv[2], argv[3], argv[4], argc == 6);
  if (mode == "launch" && argc == 5) return launch(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: tavro_bench startup EXE DIR | hello PORT | upload SIZE_MB | gen DIR N [MIN_BYTES MAX_BYTES] |"
               " serve DIR PORT | download LIST BASE DEST [--fetch-only] | launch DIR JAVA_HOME GAME_JAR\n");
  return 2;
}
