// The tunnel route: an agent already in tools/ starts without a download; a downloaded one
// starts only when its digest matches the release listing; otherwise the download page is
// opened. The agent and the desktop opener are shell scripts.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "fakes/test_app.h"
#include "java/java_fixtures.h"
#include "util/ids.h"
#include "tasks/task.h"
#include "util/file_io.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string waitText(const fs::path& file) {
  for (int i = 0; i < 500; ++i) {
    if (auto text = readFile(file); text && !text->empty()) return *text;
    std::this_thread::sleep_for(10ms);
  }
  return "<nothing>";
}

class Playit : public ::testing::Test {
 protected:
  void SetUp() override {
    t.app().endpoints = svc.endpoints();
    testing::writeExecutable(t.dataDir() / "bin" / "xdg-open",
                             "#!/bin/sh\necho \"$1\" > '" + pathToUtf8(t.dataDir() / "opened.txt") + "'\n");
    env.set("PATH", pathToUtf8(t.dataDir() / "bin") + ":/usr/bin:/bin");
  }
  // Runs the route's task to its end.
  TaskView run() {
    auto a = t.call("POST", "/api/tools/playit");
    EXPECT_EQ(a.status, 200) << a.body;
    auto task = t.app().tasks.Get(parseJson(a.body).value()["taskId"].get<std::string>());
    EXPECT_EQ(task->Title(), "Туннель playit.gg");
    for (int i = 0; i < 3000 && task->view().status == "running"; ++i) std::this_thread::sleep_for(5ms);
    return task->view();
  }
  std::string agentScript() {
    return "#!/bin/sh\npwd > started.txt\n";
  }
  fs::path tools() { return t.dataDir() / "tools"; }

  testing::FakeService svc;
  testing::EnvGuard env;
  testing::TestApp t;
};

TEST_F(Playit, AnAgentAlreadyThereStartsWithoutADownload) {
  testing::writeExecutable(tools() / "playit.exe", agentScript());
  auto v = run();
  ASSERT_EQ(v.status, "done") << v.error;
  EXPECT_EQ((*v.result)["note"], "playit.gg запущен в отдельном окне — следуйте инструкциям в нём");
  EXPECT_EQ(waitText(tools() / "started.txt"), pathToUtf8(tools()) + "\n");  // tools/ is its folder
  EXPECT_EQ(svc.count(), 0u);
}

TEST_F(Playit, ADownloadStartsOnlyWhenItsDigestMatches) {
  const std::string exe = "playit-windows-x86_64-signed.exe", msi = "playit-windows-x86_64-signed.msi";
  svc.file("/playitReleases/" + exe, agentScript());
  svc.file("/playitReleases/" + msi, "installer");
  auto listing = [&](const std::string& exeDigest, const std::string& msiDigest) {
    Json assets = Json::array();
    assets.push_back({{"name", exe}, {"digest", exeDigest}});
    assets.push_back({{"name", msi}, {"digest", msiDigest}});
    svc.json("/playitRelease", Json{{"tag_name", "v0.16.5"}, {"assets", assets}}.dump());
  };
  std::string good = "sha256:" + sha256Hex(agentScript());
  std::string wrong = "sha256:" + std::string(64, '0');

  // A mismatch for both (and no digest at all, which cannot be checked here): nothing is
  // kept and the download page opens.
  for (auto [exeDigest, msiDigest] : {std::pair{wrong, wrong}, std::pair{std::string(), std::string()}}) {
    listing(exeDigest, msiDigest);
    auto v = run();
    ASSERT_EQ(v.status, "done") << v.error;
    EXPECT_EQ((*v.result)["note"], "Не получилось скачать агент — открыл страницу playit.gg, скачайте его оттуда");
    EXPECT_EQ(waitText(t.dataDir() / "opened.txt"), svc.url() + "/playitPage\n");
    EXPECT_TRUE(fs::is_empty(tools())) << exeDigest;
    fs::remove(t.dataDir() / "opened.txt");
  }

  listing(good, wrong);
  auto v = run();
  ASSERT_EQ(v.status, "done") << v.error;
  EXPECT_EQ((*v.result)["note"], "playit.gg запущен в отдельном окне — следуйте инструкциям в нём");
  EXPECT_EQ(waitText(tools() / "started.txt"), pathToUtf8(tools()) + "\n");
  EXPECT_EQ(readFile(tools() / "playit.exe").value(), agentScript());

  // The executable refused, the checked installer is opened instead.
  fs::remove_all(tools());
  listing(wrong, "sha256:" + sha256Hex("installer"));
  v = run();
  ASSERT_EQ(v.status, "done") << v.error;
  EXPECT_EQ((*v.result)["note"],
            "Запустил установщик playit.gg. После установки откройте playit и следуйте шагам на экране");
  EXPECT_EQ(waitText(t.dataDir() / "opened.txt"), pathToUtf8(tools() / "playit-setup.msi") + "\n");
  EXPECT_FALSE(fs::exists(tools() / "playit.exe"));
}

}  // namespace
}  // namespace tavro
