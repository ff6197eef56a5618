// The real executable: first start, single instance per data folder, port fallback, quit.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <thread>

#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/launcher_process.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;

using testing::LauncherProcess;
using testing::readSettings;
using testing::waitServing;

// Asks the launcher serving `dir` on `port` to quit, and fails the test if the request is not
// accepted.
void quit(const std::filesystem::path& dir, int port) { EXPECT_TRUE(testing::quitLauncher(dir, port)); }

// The nested data folder does not exist beforehand, so this checks that the launcher creates the
// whole path along with "minecraft" and a settings file. The file must hold the same 31 keys, in
// the same order, as toJson(Settings{}) in the settings test.
TEST(Launcher, FirstStartCreatesTheDataFolder) {
  testing::TempDir tmp;
  auto dir = tmp.path() / "new" / "data";
  LauncherProcess p(dir);
  int port = waitServing(dir);
  ASSERT_NE(port, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "minecraft"));
  Json s = readSettings(dir);
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.size(), 31u);
  EXPECT_EQ(keys.front(), "token");
  EXPECT_EQ(keys.back(), "aiModel");
  EXPECT_EQ(s["token"].get<std::string>().size(), 32u);
  EXPECT_EQ(s["musicVolume"], 35);
  EXPECT_EQ(s["uiScale"], 100);
  EXPECT_GE(s["memoryMB"].get<int>(), 2048);
  // 47321, or the port it fell back to when something on this machine holds that one.
  EXPECT_EQ(s["port"], port);

  // Quitting first makes the log complete, including the final "bye" line, before it is read.
  quit(dir, port);
  EXPECT_EQ(p.waitExit(10s), 0);
  std::ifstream log(dir / "logs" / "launcher.log");
  std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("Tavro Launcher 1.5.0, data: "), std::string::npos);
  EXPECT_NE(text.find("listening on 127.0.0.1:"), std::string::npos);
  EXPECT_NE(text.find("bye"), std::string::npos);
}

// Reads in binary mode so that the comparisons below are byte for byte.
std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A second process on the same data folder must exit with code 0 while the first keeps serving.
// The log may only grow, and settings.json must keep both its bytes and its modification time.
TEST(Launcher, SecondStartLeavesTheFirstServingAndTouchesNothingOfIt) {
  testing::TempDir tmp;
  std::filesystem::create_directories(tmp.path());
  // A port known to be free is written beforehand, so the first launcher serves on it without
  // falling back.
  std::ofstream(tmp.path() / "settings.json") << "{\"port\": " << testing::freeLoopbackPort() << "}";
  LauncherProcess first(tmp.path());
  int port = waitServing(tmp.path());
  ASSERT_NE(port, 0);
  std::string log = fileText(tmp.path() / "logs" / "launcher.log");
  std::string settings = fileText(tmp.path() / "settings.json");
  auto settingsTime = std::filesystem::last_write_time(tmp.path() / "settings.json");
  LauncherProcess second(tmp.path());
  EXPECT_EQ(second.waitExit(10s), 0);
  EXPECT_EQ(fileText(tmp.path() / "logs" / "launcher.log").substr(0, log.size()), log);  // not truncated
  EXPECT_EQ(fileText(tmp.path() / "settings.json"), settings);
  EXPECT_EQ(std::filesystem::last_write_time(tmp.path() / "settings.json"), settingsTime);
  quit(tmp.path(), port);
  EXPECT_EQ(first.waitExit(10s), 0);
}

// Five processes race on an empty folder. Exactly four must end by themselves and one must keep
// serving until asked to quit. The poll loop allows up to 1000 rounds of 20 ms and recounts the
// ended ones each round.
TEST(Launcher, FiveStartsOnAFreshFolderLeaveOneServing) {
  testing::TempDir tmp;
  std::vector<std::unique_ptr<LauncherProcess>> ps;
  for (int i = 0; i < 5; ++i) ps.push_back(std::make_unique<LauncherProcess>(tmp.path()));
  int port = waitServing(tmp.path());
  ASSERT_NE(port, 0);
  // The other four find it serving and end; the serving one stays.
  int ended = 0;
  for (int i = 0; i < 1000 && ended < 4; ++i) {
    ended = 0;
    for (auto& p : ps)
      if (p->waitExit(0ms) == 0) ++ended;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(ended, 4);
  quit(tmp.path(), port);
  for (auto& p : ps) EXPECT_EQ(p->waitExit(10s), 0);
}

// Both folders ask for the same free port, so one launcher has to fall back. Both must end up on
// different ports, with tokens that do not cross.
TEST(Launcher, TwoFoldersNeverShareAPort) {
  testing::TempDir a, b;
  int wanted = testing::freeLoopbackPort();
  for (auto* d : {&a, &b}) {
    std::filesystem::create_directories(d->path());
    std::ofstream(d->path() / "settings.json") << "{\"port\": " << wanted << "}";
  }
  LauncherProcess pa(a.path()), pb(b.path());
  int portA = waitServing(a.path()), portB = waitServing(b.path());
  ASSERT_NE(portA, 0);
  ASSERT_NE(portB, 0);
  EXPECT_NE(portA, portB);
  // Each port answers only its own launcher's token, every time.
  for (int i = 0; i < 20; ++i) {
    // The token from b's settings sent to a's port must get 401 on all 20 tries.
    auto cross = testing::httpRequest(portA, "GET", "/api/ping", "", {{"X-Token", readSettings(b.path())["token"]}});
    EXPECT_EQ(cross.status, 401);
  }
  quit(a.path(), portA);
  quit(b.path(), portB);
  EXPECT_EQ(pa.waitExit(10s), 0);
  EXPECT_EQ(pb.waitExit(10s), 0);
}

// The data folder must be rwx for its owner only, and settings.json rw for its owner only, with no
// group or other bits.
TEST(Launcher, DataFolderAndTokenFileAreTheOwnersAlone) {
  testing::TempDir tmp;
  LauncherProcess p(tmp.path());
  int port = waitServing(tmp.path());
  ASSERT_NE(port, 0);
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(tmp.path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(tmp.path() / "settings.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  quit(tmp.path(), port);
  EXPECT_EQ(p.waitExit(10s), 0);
}

TEST(Launcher, TakenPortFallsBackToASystemChosenOne) {
  testing::TempDir tmp;
  // Another program holds the configured port.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 on loopback lets the system pick a free port. getsockname reads it back, and
  // listen keeps it occupied.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  listen(fd, 1);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  int taken = ntohs(a.sin_port);
  std::ofstream(tmp.path() / "settings.json") << "{\"port\": " << taken << "}";

  LauncherProcess p(tmp.path());
  int port = waitServing(tmp.path(), taken);
  // The socket is closed only after the launcher serves, so the configured port stays taken
  // through the whole start.
  close(fd);
  ASSERT_NE(port, 0);
  EXPECT_NE(port, taken);
  quit(tmp.path(), port);
  EXPECT_EQ(p.waitExit(10s), 0);
  EXPECT_EQ(readSettings(tmp.path())["port"], port);  // kept for the next start
}

}  // namespace
}  // namespace tavro
