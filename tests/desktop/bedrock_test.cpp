// The Bedrock client: the detection script's lines, and the routes on a computer without
// PowerShell's Store packages (this one, or any where the script fails).
#include "desktop/bedrock_client.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "core/json_impl.h"
#include "desktop/module.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"
#include "util/files.h"

namespace tavro {
namespace {

// Each case parses a script output over a starting BedrockInfo, then compares the JSON view and
// officialStore, which toJson leaves out. In case one, the trailing \r is stripped, and empty P
// and L lines give no preview and no store launcher. In case two, spaces are trimmed, an empty R
// means not installed, and a non-empty L sets both officialLauncher and officialStore. In case
// three, unparsable text keeps the base, so classic's officialLauncher survives. supported is true
// in every case.
TEST(BedrockDetection, ReadsTheScriptLines) {
  BedrockInfo classic;
  classic.officialLauncher = true;
  struct Case {
    BedrockInfo base;
    const char* output;
    Json json;
    bool store;
  } cases[] = {
      {BedrockInfo{}, "R=1.21.51.2\r\nP=\r\nL=\r\n",
       Json::parse(R"({"supported":true,"installed":true,"version":"1.21.51.2","preview":false,"previewVersion":"","officialLauncher":false})"),
       false},
      {BedrockInfo{}, "  R=\n  P=1.21.60.21 \nL=1.0.0.0\n",
       Json::parse(R"({"supported":true,"installed":false,"version":"","preview":true,"previewVersion":"1.21.60.21","officialLauncher":true})"),
       true},
      {classic, "garbage",
       Json::parse(R"({"supported":true,"installed":false,"version":"","preview":false,"previewVersion":"","officialLauncher":true})"),
       false},
  };
  for (const auto& c : cases) {
    auto b = parseBedrockDetection(c.base, c.output);
    EXPECT_EQ(toJson(b), c.json) << c.output;
    EXPECT_EQ(b.officialStore, c.store) << c.output;
  }
}

// Facts are reset so that only the launcher executable under programFilesX86 can make
// officialLauncher true. An upload part with an empty file name must then be refused before any
// task is queued.
TEST(BedrockRoutes, AnswersWithoutStorePackagesAndRefusesAnEmptyImport) {
  testing::TestApp t;
  testing::TempDir programFiles;
  auto& facts = t.app().module<desktop::DesktopModule>().facts;
  facts = DesktopFacts{};
  facts.programFilesX86 = programFiles.path();
  ASSERT_TRUE(writeFileAtomic(programFiles.path() / "Minecraft Launcher" / "MinecraftLauncher.exe", "x").ok());

  auto a = t.call("GET", "/api/bedrock?refresh=1");
  ASSERT_EQ(a.status, 200) << a.body;
  Json j = Json::parse(a.body);
  EXPECT_EQ(j["supported"], true);
  EXPECT_EQ(j["officialLauncher"], true);  // the classic executable, whatever PowerShell says
  EXPECT_FALSE(j.contains("officialStore"));

  auto none = t.upload("/api/bedrock/import", {{"", "a part without a file name"}});
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(Json::parse(none.body)["error"], "файл не получен");
  EXPECT_TRUE(t.app().tasks.List().empty());
}

}  // namespace
}  // namespace tavro
