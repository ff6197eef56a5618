#pragma once
// A test app with the fake Java server program as the servers' software, and helpers to
// create, start and watch servers through the real routes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/settings.h"
#include "core/clock.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/java_home.h"
#include "fakes/test_app.h"
#include "java/discovery.h"
#include "servers/module.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro {

using namespace std::chrono_literals;

// Polls `ok` for up to 30 s of real time.
inline bool eventually(const std::function<bool()>& ok) {
  for (int i = 0; i < 1500; i++) {
    if (ok()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return ok();
}

class ServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<testing::TestApp>();
    (void)updateSettings(app->app(), [](Settings& s) { s.javaPath = pathToUtf8(testing::buildJavaHome()); });
  }
  void TearDown() override { clock::reset(); }

  ServerManager& sm() { return serverManager(app->app()); }

  // An installed vanilla server that runs the fake server program; `mode` goes into its
  // fake-server.txt.
  std::string makeServer(const std::string& name, const std::string& mode = "", const std::string& type = "vanilla",
                         const std::string& mcVersion = "1.21.4") {
    auto c = sm().Create(name, type, mcVersion, 512, true).value();
    c.installed = true;
    c.command = std::vector<std::string>{"-jar", "server.jar"};
    EXPECT_TRUE(sm().Save(c));
    EXPECT_TRUE(copyFile(pathFromUtf8(TAVRO_FAKE_SERVER_JAR), sm().Dir(c.id) / "server.jar"));
    if (!mode.empty()) {
      EXPECT_TRUE(writeFileAtomic(sm().Dir(c.id) / "fake-server.txt", mode));
    }
    return c.id;
  }
  // An installed Bedrock server whose executable is a script running the fake server program
  // in its Bedrock mode.
  ServerConfig makeFakeBedrock(const std::string& name) {
    auto c = sm().Create(name, "bedrock", "", 0, false).value();
    c.installed = true;
    c.command = std::vector<std::string>{"bedrock_server.exe"};
    EXPECT_TRUE(sm().Save(c));
    std::filesystem::path exe = sm().Dir(c.id) / "bedrock_server.exe";
    EXPECT_TRUE(writeFileAtomic(exe, "#!/bin/sh\nexec '" + pathToUtf8(javaBin(testing::buildJavaHome(), true)) +
                                         "' -jar '" + TAVRO_FAKE_SERVER_JAR + "' bedrock\n"));
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    return c;
  }
  Json post(const std::string& id, const std::string& action, const std::string& body = "") {
    auto a = app->call("POST", "/api/servers/" + id + "/" + action, body);
    auto doc = parseJson(a.body);
    return doc ? *doc : Json();
  }
  // The server's view in the state snapshot.
  Json stateOf(const std::string& id) {
    auto doc = parseJson(app->call("GET", "/api/state").body).value();
    for (const auto& s : doc["servers"])
      if (s["id"] == id) return s;
    return Json();
  }
  std::string status(const std::string& id) { return stateOf(id).value("status", ""); }
  void start(const std::string& id) {
    auto answer = post(id, "start");
    ASSERT_TRUE(answer.contains("taskId")) << answer.dump();
    ASSERT_TRUE(eventually([&] { return status(id) == "running"; })) << status(id) << "\n" << logText(id);
  }
  std::string logText(const std::string& id) {
    auto doc = parseJson(app->call("GET", "/api/servers/" + id + "/log?since=0").body).value();
    std::string out;
    for (const auto& l : doc["lines"]) out += l.get<std::string>() + "\n";
    return out;
  }
  std::string commands(const std::string& id) {
    auto text = readFile(sm().Dir(id) / "commands.txt");
    return text ? *text : "";
  }

  std::unique_ptr<testing::TestApp> app;
};

}  // namespace tavro
