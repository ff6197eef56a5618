// The real launcher killed with SIGKILL while it downloads a modpack's files: no file of the
// pack is left incomplete under its final name, and importing the pack again completes.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/launcher_process.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"
#include "fakes/vanilla_fixture.h"
#include "fakes/zip_builder.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fixture for a launcher run as a separate process. Every pack file's bytes are kept in `want`,
// keyed by the pack path, so any file that survives the kill can be compared byte for byte.
class KilledImport : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.opts.serveOptional = true;
    fx.serve(svc);
    // The launcher process is started on this same data folder, so it finds these endpoints and
    // the settings written next.
    svc.writeEndpointsFile(tmp.path());
    ASSERT_TRUE(writeJSON(tmp.path() / "settings.json", Json{{"noSystemJava", true}}));
    Json files = Json::array();
    // Twenty small mods, 4000 to 4019 bytes, each filled with its own letter, so a truncated or
    // swapped file fails the comparison.
    for (int i = 0; i < 20; ++i) add(files, "mods/m" + std::to_string(i) + ".jar", std::string(4000 + i, char('a' + i)));
    // Half of it arrives, then the transfer hangs until the service goes away.
    big = std::string(1 << 20, 'B');
    add(files, "mods/big.jar", big);
    // `big.size() / 2` is 524288 bytes, the same threshold the test waits for before killing the
    // launcher.
    svc.stall("/cdn/mods/big.jar", big, big.size() / 2);
    Json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1"}, {"name", "Пак"},
                  {"files", files}, {"dependencies", {{"minecraft", "1.20.1"}}}};
    // The override file is not in `want`, so `checkFinalFiles` never counts it.
    pack = testing::zipBytes({{"modrinth.index.json", index.dump()}, {"overrides/config/o.txt", "settings"}});
  }

  // Records the bytes, serves them under /cdn/, and adds an index entry with both digests and the
  // size so each download can be verified.
  void add(Json& files, const std::string& path, const std::string& bytes) {
    want[path] = bytes;
    svc.file("/cdn/" + path, bytes);
    files.push_back({{"path", path},
                     {"hashes", {{"sha1", sha1Hex(bytes)}, {"sha512", sha512Hex(bytes)}}},
                     {"downloads", {svc.url() + "/cdn/" + path}},
                     {"fileSize", bytes.size()}});
  }
  // Starts the import on the launcher serving on `port`; the task id.
  std::string startImport(int port) {
    // The token comes from the settings the running launcher wrote, so this is only valid after
    // `waitServing` has returned a port.
    std::string token = testing::readSettings(tmp.path())["token"];
    auto a = testing::uploadFiles(port, token, "/api/import", {{"Пак.mrpack", pack}});
    EXPECT_EQ(a.status, 200) << a.body;
    // An empty id signals failure; the callers assert on it or poll with it.
    return a.status == 200 ? Json::parse(a.body)["taskId"].get<std::string>() : "";
  }
  // One game folder per instance, in sorted order.
  std::vector<fs::path> gameDirs() {
    std::vector<fs::path> out;
    for (const auto& e : dirEntriesSorted(tmp.path() / "instances")) out.push_back(e.path() / "minecraft");
    return out;
  }
  // The pack's files found under their final names, each checked whole.
  size_t checkFinalFiles(const fs::path& game) {
    size_t found = 0;
    for (const auto& [path, bytes] : want) {
      fs::path p = game / pathFromUtf8(path);
      // A missing file is allowed; only files that exist must be whole. The count lets the caller
      // spot a finished import, where it equals `want.size()`.
      if (!fs::exists(p)) continue;
      ++found;
      auto got = readFile(p);
      EXPECT_TRUE(got && *got == bytes) << path << " is incomplete under its final name";
    }
    return found;
  }

  testing::TempDir tmp;
  testing::FakeService svc;
  testing::VanillaFixture fx;
  std::map<std::string, std::string> want;
  std::string big;
  std::string pack;
};

TEST_F(KilledImport, LeavesNoIncompleteFileAndASecondImportCompletes) {
  {
    // The scope ends right after `killNow`, so the launcher object is gone before the folder is
    // inspected.
    testing::LauncherProcess launcher(tmp.path());
    int port = testing::waitServing(tmp.path());
    ASSERT_NE(port, 0);
    ASSERT_FALSE(startImport(port).empty());
    // Killed once the big file is half on disk under its temporary name.
    bool halfway = false;
    // Up to 3000 polls 10 ms apart, about 30 seconds.
    for (int i = 0; i < 3000 && !halfway; ++i) {
      for (const auto& game : gameDirs())
        for (const auto& e : dirEntriesSorted(game / "mods"))
          if (std::error_code ec; pathToUtf8(e.path().filename()).starts_with("big.jar.part") && e.file_size(ec) >= big.size() / 2 && !ec)
            halfway = true;
      if (!halfway) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(halfway);
    // Killed with SIGKILL, so the launcher gets no chance to clean up.
    launcher.killNow();
  }
  auto games = gameDirs();
  // The killed import must already have created exactly one instance.
  ASSERT_EQ(games.size(), 1u);
  EXPECT_FALSE(fs::exists(games[0] / "mods/big.jar"));
  checkFinalFiles(games[0]);

  // The stalled answer is replaced with the full file, so the second import can finish.
  svc.file("/cdn/mods/big.jar", big);
  testing::LauncherProcess again(tmp.path());
  int port = testing::waitServing(tmp.path());
  ASSERT_NE(port, 0);
  std::string taskId = startImport(port);
  std::string token = testing::readSettings(tmp.path())["token"];
  Json view;
  for (int i = 0; i < 3000; ++i) {
    auto a = testing::httpRequest(port, "GET", "/api/tasks/" + taskId, "", {{"X-Token", token}});
    // Parsing without exceptions: a body that is not JSON yields a non-object, and the loop keeps
    // polling.
    view = Json::parse(a.body, nullptr, false);
    if (view.is_object() && view["status"] != "running") break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(view["status"], "done") << view.dump();
  games = gameDirs();
  // The second import makes a new instance instead of reusing the half-filled one.
  ASSERT_EQ(games.size(), 2u);
  size_t complete = 0;
  for (const auto& game : games)
    if (checkFinalFiles(game) == want.size()) {
      ++complete;
      EXPECT_EQ(readFile(game / "config/o.txt").ok(), true);
    }
  EXPECT_EQ(complete, 1u);
  // A clean quit must end the process with exit code 0 within 10 seconds.
  EXPECT_TRUE(testing::quitLauncher(tmp.path(), port));
  EXPECT_EQ(again.waitExit(10s), 0);
}

}  // namespace
}  // namespace tavro
