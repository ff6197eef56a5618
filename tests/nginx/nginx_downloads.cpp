// downloadAll against Debian's nginx over TLS, speaking HTTP/2 on one port and HTTP/1.1 on
// another. The server's own access log counts the connections each batch used. A program of
// its own: the certificate bundle (TAVRO_CA_BUNDLE) is read at a process's first request, so
// no other test may come first.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "core/utf8_path.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"
#include "platform/process.h"
#include "remote/downloads.h"
#include "remote/http_client.h"
#include "util/ids.h"

#include <unistd.h>

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string quoted(const fs::path& p) { return "\"" + pathToUtf8(p) + "\""; }

// One request as nginx logged it.
struct Logged {
  int port;
  std::string connection;
  std::string protocol;
  std::string uri;
};

class NginxDownloads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempDir();
    fs::path r = root_->path();
    for (const char* d : {"www", "logs", "tmp"}) fs::create_directories(r / d);
    auto cert = platform::runCapture(
        Context::background(),
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", pathToUtf8(r / "key.pem"), "-out",
         pathToUtf8(r / "cert.pem")},
        std::chrono::seconds(60));
    ASSERT_TRUE(cert && cert->exitCode == 0) << (cert ? cert->output : cert.error().text());
    setenv("TAVRO_CA_BUNDLE", pathToUtf8(r / "cert.pem").c_str(), 1);

    // A port picked free may be taken by another test's server before nginx binds it: then
    // nginx exits, and it is started again on other ports.
    std::string why;
    for (int attempt = 0; attempt < 5 && !nginx_; ++attempt) why = startNginx(r);
    ASSERT_TRUE(nginx_) << why;
  }
  // Starts nginx on two fresh ports; empty when both answer over TLS with the test
  // certificate, else why not.
  static std::string startNginx(const fs::path& r) {
    h2Port_ = testing::freeLoopbackPort();
    do h1Port_ = testing::freeLoopbackPort();
    while (h1Port_ == h2Port_);
    std::string tls = "ssl_certificate " + quoted(r / "cert.pem") + "; ssl_certificate_key " + quoted(r / "key.pem") +
                      "; root " + quoted(r / "www") + ";";
    std::ofstream(r / "nginx.conf") << (geteuid() == 0 ? "user root;\n" : "")
                                    << "worker_processes 1;\ndaemon off;\npid " << quoted(r / "nginx.pid")
                                    << ";\nevents { worker_connections 1024; }\nhttp {\n"
                                    << "  log_format counted '$server_port $connection $server_protocol $request_uri';\n"
                                    << "  access_log " << quoted(r / "logs/access.log") << " counted;\n"
                                    << "  client_body_temp_path " << quoted(r / "tmp/body") << ";\n"
                                    << "  proxy_temp_path " << quoted(r / "tmp/proxy") << ";\n"
                                    << "  fastcgi_temp_path " << quoted(r / "tmp/fastcgi") << ";\n"
                                    << "  uwsgi_temp_path " << quoted(r / "tmp/uwsgi") << ";\n"
                                    << "  scgi_temp_path " << quoted(r / "tmp/scgi") << ";\n"
                                    << "  keepalive_requests 100000;\n  keepalive_timeout 120s;\n"
                                    << "  server { listen 127.0.0.1:" << h2Port_ << " ssl http2; " << tls << " }\n"
                                    << "  server { listen 127.0.0.1:" << h1Port_ << " ssl; " << tls << " }\n}\n";
    auto nginx = platform::ChildProcess::start(
        {{fs::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx", "-p", pathToUtf8(r) + "/", "-c",
          pathToUtf8(r / "nginx.conf"), "-e", pathToUtf8(r / "logs/error.log")}});
    if (!nginx) return nginx.error().text();
    for (int port : {h2Port_, h1Port_}) {
      bool up = false;
      for (int i = 0; i < 1500 && !up; ++i) {
        auto req = newRequest("GET", url(port, "/missing"), std::nullopt, {});
        auto a = httpFetch(Context::background(), *req, 1024);
        up = a && a->status == 404;
        if (!up && (*nginx)->wait(Context::background(), std::chrono::milliseconds(20))) break;  // it exited
      }
      if (!up) {
        std::ifstream log(r / "logs/error.log");
        return "nginx does not answer on port " + std::to_string(port) + ": " +
               std::string(std::istreambuf_iterator<char>(log), {});
      }
    }
    nginx_ = nginx->release();
    return "";
  }
  static void TearDownTestSuite() {
    delete nginx_;  // kills it
    delete root_;
  }
  void SetUp() override { clock::setSpeed(1000); }
  void TearDown() override { clock::reset(); }

  static std::string url(int port, const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(port) + path;
  }

  // `n` files of 1–30 KB served under /name/ and the jobs that fetch them over `port`.
  std::vector<DL> files(const std::string& name, int n, int port) {
    std::vector<DL> jobs;
    uint64_t seed = 0x9E3779B97F4A7C15ull ^ std::hash<std::string>{}(name);
    for (int i = 0; i < n; ++i) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      std::string data(1024 + seed % (29 * 1024), '\0');
      for (auto& ch : data) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        ch = static_cast<char>(seed);
      }
      std::string rel = name + "/" + std::to_string(i) + ".bin";
      root_->write("www/" + rel, data);
      jobs.push_back(DL{url(port, "/" + rel), pathToUtf8(out / rel), sha1Hex(data), 0, false, {}});
    }
    return jobs;
  }

  // The requests nginx has logged so far.
  static std::vector<Logged> logged() {
    std::vector<Logged> out;
    std::ifstream in(root_->path() / "logs/access.log");
    Logged l;
    while (in >> l.port >> l.connection >> l.protocol >> l.uri) out.push_back(l);
    return out;
  }
  // Distinct connections whose requests asked for something under /name/.
  static std::set<std::string> connections(const std::string& name) {
    std::set<std::string> out;
    for (const auto& l : logged())
      if (l.uri.rfind("/" + name + "/", 0) == 0) out.insert(l.connection);
    return out;
  }
  static std::map<std::string, int> protocols(const std::string& name) {
    std::map<std::string, int> out;
    for (const auto& l : logged())
      if (l.uri.rfind("/" + name + "/", 0) == 0) ++out[l.protocol];
    return out;
  }
  void expectAllValid(const std::vector<DL>& jobs) {
    for (const auto& j : jobs) EXPECT_TRUE(fileValid(ctx, pathFromUtf8(j.Path), j.SHA1, 0, true)) << j.Path;
  }

  static TempDir* root_;
  static platform::ChildProcess* nginx_;
  static int h2Port_, h1Port_;
  Context ctx = Context::background();
  TempDir outDir;
  fs::path out = outDir.path();
};

TempDir* NginxDownloads::root_ = nullptr;
platform::ChildProcess* NginxDownloads::nginx_ = nullptr;
int NginxDownloads::h2Port_ = 0;
int NginxDownloads::h1Port_ = 0;

// Over HTTP/2 the files travel as streams of one connection; a later batch opens its own.
TEST_F(NginxDownloads, Http2StreamsShareOneConnection) {
  auto first = files("h2a", 600, h2Port_);
  ASSERT_TRUE(downloadAll(ctx, nullptr, "x", first, true).ok());
  expectAllValid(first);
  EXPECT_EQ(protocols("h2a"), (std::map<std::string, int>{{"HTTP/2.0", 600}}));
  EXPECT_EQ(connections("h2a").size(), 1u);

  auto second = files("h2b", 50, h2Port_);
  ASSERT_TRUE(downloadAll(ctx, nullptr, "x", second, true).ok());
  expectAllValid(second);
  EXPECT_EQ(connections("h2b").size(), 1u);
  auto earlier = connections("h2a");
  for (const auto& c : connections("h2b")) EXPECT_FALSE(earlier.count(c));
}

// Batches of several tasks at once share the process's connection pool, each from its own
// thread, while single requests go on beside them.
TEST_F(NginxDownloads, ConcurrentBatchesShareThePool) {
  std::vector<std::vector<DL>> sets;
  for (int t = 0; t < 3; ++t) sets.push_back(files("c" + std::to_string(t), 300, t == 2 ? h1Port_ : h2Port_));
  std::vector<std::future<Status>> batches;
  for (const auto& set : sets)
    batches.push_back(std::async(std::launch::async, [&] { return downloadAll(ctx, nullptr, "x", set, true); }));
  for (int i = 0; i < 50; ++i) {
    auto req = newRequest("GET", url(i % 2 ? h1Port_ : h2Port_, "/c0/" + std::to_string(i) + ".bin"), std::nullopt, {});
    auto a = httpFetch(ctx, *req, 1 << 20);
    ASSERT_TRUE(a && a->status == 200);
  }
  for (auto& b : batches) {
    auto st = b.get();
    EXPECT_TRUE(st.ok()) << st.error().text();
  }
  for (const auto& set : sets) expectAllValid(set);
}

// HTTP/1.1 carries one request at a time: the batch keeps to 12 connections.
TEST_F(NginxDownloads, Http11KeepsToTheConnectionCap) {
  auto jobs = files("h1", 600, h1Port_);
  ASSERT_TRUE(downloadAll(ctx, nullptr, "x", jobs, true).ok());
  expectAllValid(jobs);
  EXPECT_EQ(protocols("h1"), (std::map<std::string, int>{{"HTTP/1.1", 600}}));
  EXPECT_LE(connections("h1").size(), 12u);
  EXPECT_GE(connections("h1").size(), 2u);  // but runs more than one at a time
}

// A file that fails its digest among many streams is tried four times, never takes its
// name, and fails the batch; no temporary file is left behind.
TEST_F(NginxDownloads, ABadFileAmongManyStreamsIsNeverKept) {
  auto jobs = files("bad", 300, h2Port_);
  jobs[150].SHA1 = sha1Hex("something else");
  auto st = downloadAll(ctx, nullptr, "x", jobs, true);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "150.bin: контрольная сумма не совпала: 150.bin");
  EXPECT_FALSE(fs::exists(pathFromUtf8(jobs[150].Path)));
  int tries = 0;
  for (const auto& l : logged()) tries += l.uri == "/bad/150.bin";
  EXPECT_EQ(tries, 4);
  for (auto& e : fs::recursive_directory_iterator(out))
    EXPECT_EQ(pathToUtf8(e.path()).find(".part"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace tavro
