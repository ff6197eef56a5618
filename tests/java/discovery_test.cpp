// Finding Java on the computer: version rules, probing real and fake homes, the search
// folders of both rule sets, the scan cache and GET /api/java.
#include "java/discovery.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "api/router.h"
#include "app/app.h"
#include "core/clock.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/java_home.h"
#include "fakes/temp_dir.h"
#include "java/java_fixtures.h"
#include "java/routes.h"
#include "util/file_io.h"
#include "util/versions.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::EnvGuard;
using testing::makeFakeJava;
using testing::TempDir;
using testing::writeExecutable;

// Reads JAVA_VERSION from the release file on its own, to check probeJava against it. 14 is the
// length of the key, its equals sign and the opening quote. If the file or the key is missing it
// returns empty. If there is no closing quote, the text runs to the end.
std::string releaseVersion(const fs::path& home) {
  auto text = readFile(home / "release");
  if (!text) return "";
  auto at = text->find("JAVA_VERSION=\"");
  if (at == std::string::npos) return "";
  at += 14;
  return text->substr(at, text->find('"', at) - at);
}

// Versions in the legacy "1.x" form give x. Others give their leading number up to ".", "-", "+"
// or "_". Anything else gives 0: no digits, a leading sign or space, "1." with nothing after it,
// or letters fused to the digits as in "17a.1".
TEST(JavaMajor, Versions) {
  struct Case {
    const char* version;
    int major;
  } cases[] = {{"1.8.0_402", 8}, {"17.0.12", 17}, {"21", 21}, {"25-ea", 25}, {"1.7.0", 7},
               {"11+28", 11},    {"9_1", 9},      {"1.8", 8}, {"", 0},       {"abc", 0},
               {"1.", 0},        {"-17", 0},      {" 17", 0}, {"17a.1", 0}};
  for (const auto& c : cases) EXPECT_EQ(javaMajor(c.version), c.major) << c.version;
}

// On posix the console flag changes nothing. A home gets bin/java appended, and a path already
// ending in bin/java is returned as it is.
TEST(JavaBin, PosixRules) {
  EXPECT_EQ(javaBin("/opt/jdk", true, JavaOs::posix), fs::path("/opt/jdk/bin/java"));
  EXPECT_EQ(javaBin("/opt/jdk", false, JavaOs::posix), fs::path("/opt/jdk/bin/java"));
  EXPECT_EQ(javaBin("/opt/jdk/bin/java", false, JavaOs::posix), fs::path("/opt/jdk/bin/java"));
}

// None of the C:/ paths exist, so a home becomes bin/java.exe or bin/javaw.exe by the console flag
// alone. An exe path is switched to its sibling for the wanted mode only if that sibling exists on
// disk. Names compare without case, and a bare "java" counts too. If neither file exists, the path
// comes back unchanged.
TEST(JavaBin, WindowsRules) {
  TempDir dir;
  fs::path both = dir / "both";
  dir.write("both/java.exe", "");
  dir.write("both/javaw.exe", "");
  fs::path consoleOnly = dir / "console";
  dir.write("console/java.exe", "");
  struct Case {
    fs::path path;
    bool console;
    fs::path want;
  } cases[] = {
      {"C:/Java/jdk", true, "C:/Java/jdk/bin/java.exe"},
      {"C:/Java/jdk", false, "C:/Java/jdk/bin/javaw.exe"},
      {both / "java.exe", false, both / "javaw.exe"},
      {both / "JAVA.EXE", false, both / "javaw.exe"},
      {both / "javaw.exe", true, both / "java.exe"},
      {both / "java.exe", true, both / "java.exe"},
      {both / "java", false, both / "javaw.exe"},
      {consoleOnly / "java.exe", false, consoleOnly / "java.exe"},
      {consoleOnly / "javaw.exe", true, consoleOnly / "java.exe"},
      {dir / "none" / "javaw.exe", true, dir / "none" / "javaw.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(javaBin(c.path, c.console, JavaOs::windows), c.want) << c.path;
}

TEST(ChooseJava, AcceptanceAndScores) {
  // Homes are named after the version, so each case can state the expected pick as a version.
  auto java = [](int major, std::string version) { return FoundJava{"/j/" + version, major, version}; };
  // Newest first, as the scan sorts them.
  std::vector<FoundJava> all = {java(25, "25.0.1"),  java(22, "22.0.2"),  java(21, "21.0.5"),
                                java(20, "20.0.2"),  java(17, "17.0.12"), java(16, "16.0.2"),
                                java(11, "11.0.24"), java(8, "1.8.0_402")};
  struct Case {
    std::vector<FoundJava> found;
    int wanted;
    std::string want;  // home, empty for none
  } cases[] = {
      {all, 16, "/j/17.0.12"},                          // 17 scores as exact for 16
      {{java(20, "20"), java(16, "16")}, 16, "/j/16"},  // exact beats the newer one
      {{java(20, "20"), java(11, "11")}, 16, "/j/20"},  // 17–20 accepted for 9–17
      {{java(21, "21"), java(11, "11")}, 16, ""},       // 21 is too new, 11 too old
      {all, 11, "/j/11.0.24"},
      {{java(25, "25"), java(22, "22")}, 21, "/j/22"},  // 22 accepted, 25 not
      {{java(25, "25"), java(17, "17")}, 21, ""},
      {{java(24, "24"), java(21, "21.0.1"), java(21, "21.0.0")}, 21, "/j/21.0.1"},
      {{java(24, "24"), java(23, "23")}, 20, "/j/24"},  // first of equal scores
      {all, 8, "/j/1.8.0_402"},
      {{java(11, "11"), java(17, "17")}, 8, ""},  // 8 and below take only 8
      {{java(11, "11"), java(8, "8")}, 6, "/j/8"},
      {all, 25, "/j/25.0.1"},
      {{java(25, "25"), java(22, "22")}, 23, "/j/25"},  // 22+ takes newer ones too
      {{java(21, "21")}, 23, ""},
      {{}, 17, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chooseJava(c.found, c.wanted), pathFromUtf8(c.want)) << "wanted " << c.wanted;
}

TEST(ProbeJava, RealJdkByItsReleaseFileAndByRunningIt) {
  // A real JDK, so the probe is tested against a working java and its genuine release file.
  const fs::path jdk = testing::buildJavaHome();
  std::string version = releaseVersion(jdk);
  ASSERT_FALSE(version.empty());

  auto found = probeJava(jdk);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->home, jdk);
  EXPECT_EQ(found->version, version);
  EXPECT_EQ(found->major, javaMajor(version));
  EXPECT_GT(found->major, 0);

  // Without a release file the version comes from running java -version.
  TempDir dir;
  fs::create_directories(dir / "bin");
  // The linked java still runs the real JDK, but this home has no release file to read.
  fs::create_symlink(jdk / "bin" / "java", dir / "bin" / "java");
  auto ran = probeJava(dir.path());
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->version, version);
  EXPECT_EQ(ran->major, found->major);
}

TEST(ProbeJava, FakeHomes) {
  TempDir dir;
  // The release file wins; its java would fail if it were run.
  writeExecutable(dir / "legacy/bin/java", testing::fakeJavaScript("", 1));
  dir.write("legacy/release", "IMPLEMENTOR=\"X\"\nJAVA_VERSION=\"1.8.0_402\"\nOS_NAME=\"Linux\"\n");
  writeExecutable(dir / "unquoted/bin/java", testing::fakeJavaScript("", 1));
  dir.write("unquoted/release", "JAVA_VERSION=21.0.1\n");
  makeFakeJava(dir / "banner", "25-ea", false);
  makeFakeJava(dir / "badrelease", "17.0.2", false);
  // A release file without JAVA_VERSION makes the probe fall back to running java.
  dir.write("badrelease/release", "JAVA_RUNTIME_VERSION=\"17\"\n");
  // Prints a valid banner but fails, so failing to run rejects the home even when the output looks
  // right.
  writeExecutable(dir / "failing/bin/java", testing::fakeJavaScript(testing::javaBanner("17.0.1"), 1));
  writeExecutable(dir / "silent/bin/java", testing::fakeJavaScript(""));
  // bin/java is a folder here, not a file.
  fs::create_directories(dir / "folder/bin/java");
  // A release file with no java beside it is not enough.
  dir.write("noexe/release", "JAVA_VERSION=\"17.0.1\"\n");

  struct Case {
    const char* home;
    std::optional<std::string> version;
    int major;
  } cases[] = {
      {"legacy", "1.8.0_402", 8},   {"unquoted", "21.0.1", 21},   {"banner", "25-ea", 25},
      {"badrelease", "17.0.2", 17}, {"failing", std::nullopt, 0}, {"silent", std::nullopt, 0},
      {"folder", std::nullopt, 0},  {"noexe", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    auto found = probeJava(dir / c.home);
    ASSERT_EQ(found.has_value(), c.version.has_value()) << c.home;
    if (!found) continue;
    EXPECT_EQ(found->version, *c.version) << c.home;
    EXPECT_EQ(found->major, c.major) << c.home;
  }
}

// The script sleeps 30 s of real time while the probe's limit runs on the scaled clock.
// steady_clock measures the real wait, which must stay well under the sleep.
TEST(ProbeJava, HangingJavaIsCutOff) {
  TempDir dir;
  writeExecutable(dir / "bin/java", "#!/bin/sh\nexec /bin/sleep 30\n");
  clock::setSpeed(100);  // the 6 s limit passes in 60 ms
  auto started = std::chrono::steady_clock::now();
  auto found = probeJava(dir.path());
  auto took = std::chrono::steady_clock::now() - started;
  clock::reset();
  EXPECT_FALSE(found);
  EXPECT_LT(took, 10s);
}

// Points the search at folders of the test's own.
class JavaSearch : public ::testing::Test {
 protected:
  // Keeps the machine's own JAVA_HOME, home folders and PATH out of the search. Roots outside the
  // test folder can still appear, and ownRoots filters them.
  void SetUp() override {
    env.set("JAVA_HOME", std::nullopt);
    env.set("HOME", pathToUtf8(dir / "home"));
    env.set("PATH", "/nonexistent");
  }
  void TearDown() override {
    clock::reset();
    env.restore();
  }
  // The roots below the test folder, relative to it.
  std::vector<std::string> ownRoots(JavaOs os) {
    std::vector<std::string> out;
    for (const fs::path& root : javaSearchRoots(os)) {
      fs::path rel = root.lexically_relative(dir.path());
      if (!rel.empty() && *rel.begin() != "..") out.push_back(pathToUtf8(rel));
    }
    return out;
  }

  TempDir dir;
  EnvGuard env;
  App app{dir / "data"};
};

// JAVA_HOME comes first even though that folder was never created. ~/.jdks subfolders are listed
// in byte order, so "Temurin-17" comes before "zulu-21", and plain files are skipped. Minecraft
// runtimes get linux/<name> appended, even when that subfolder does not exist. From PATH, folders
// without java and empty entries give nothing, and oracle/javapath is not listed. A "bin/" entry
// with a trailing slash yields its parent.
TEST_F(JavaSearch, PosixRootsInOrder) {
  env.set("JAVA_HOME", pathToUtf8(dir / "javahome"));
  fs::create_directories(dir / "home/.jdks/zulu-21");
  fs::create_directories(dir / "home/.jdks/Temurin-17");
  fs::create_directories(dir / "home/.minecraft/runtime/java-runtime-gamma/linux/java-runtime-gamma");
  fs::create_directories(dir / "home/.minecraft/runtime/jre-legacy");
  dir.write("home/.jdks/not-a-folder", "");
  writeExecutable(dir / "tools/bin/java", "");
  writeExecutable(dir / "oracle/javapath/java", "");
  fs::create_directories(dir / "nojava/bin");
  env.set("PATH", pathToUtf8(dir / "nojava/bin") + ":" + pathToUtf8(dir / "oracle/javapath") +
                      "::" + pathToUtf8(dir / "tools/bin/"));

  auto roots = javaSearchRoots(JavaOs::posix);
  ASSERT_FALSE(roots.empty());
  EXPECT_EQ(roots.front(), dir / "javahome");
  EXPECT_EQ(ownRoots(JavaOs::posix),
            (std::vector<std::string>{
                "javahome",
                "home/.jdks/Temurin-17",
                "home/.jdks/zulu-21",
                "home/.minecraft/runtime/java-runtime-gamma/linux/java-runtime-gamma",
                "home/.minecraft/runtime/jre-legacy/linux/jre-legacy",
                "tools",
            }));
}

// Under Program Files, Java sorts before Zulu, and pf/Unknown is not searched. Minecraft runtimes
// get windows-x64/<name> appended. PATH is split on ";". A bin holding only "java" with no .exe is
// skipped, and so is Oracle/javapath.
TEST_F(JavaSearch, WindowsRootsInOrder) {
  env.set("JAVA_HOME", pathToUtf8(dir / "javahome"));
  env.set("ProgramFiles", pathToUtf8(dir / "pf"));
  env.set("ProgramFiles(x86)", pathToUtf8(dir / "pf86"));
  env.set("ProgramW6432", std::nullopt);
  env.set("LOCALAPPDATA", pathToUtf8(dir / "local"));
  env.set("APPDATA", pathToUtf8(dir / "roaming"));
  for (const char* folder :
       {"pf/Zulu/zulu-21", "pf/Java/jdk-17", "pf/Java/jre-8", "pf/Unknown/jdk-11", "pf86/Java/jre1.8.0_401",
        "local/Programs/Eclipse Adoptium/jdk-21.0.5-hotspot", "roaming/.minecraft/runtime/java-runtime-gamma",
        "local/Packages/Microsoft.4297127D64EC6_8wekyb3d8bbwe/LocalCache/Local/runtime/"
        "java-runtime-delta"})
    fs::create_directories(dir / folder);
  dir.write("w1/bin/java.exe", "");
  dir.write("Oracle/javapath/java.exe", "");
  dir.write("w2/bin/java", "");
  env.set("PATH", pathToUtf8(dir / "w2/bin") + ";" + pathToUtf8(dir / "Oracle/javapath") + ";" +
                      pathToUtf8(dir / "w1/bin"));

  EXPECT_EQ(
      ownRoots(JavaOs::windows),
      (std::vector<std::string>{
          "javahome",
          "pf/Java/jdk-17",
          "pf/Java/jre-8",
          "pf/Zulu/zulu-21",
          "pf86/Java/jre1.8.0_401",
          "local/Programs/Eclipse Adoptium/jdk-21.0.5-hotspot",
          "roaming/.minecraft/runtime/java-runtime-gamma/windows-x64/java-runtime-gamma",
          "local/Packages/Microsoft.4297127D64EC6_8wekyb3d8bbwe/LocalCache/Local/runtime/java-runtime-delta/"
          "windows-x64/java-runtime-delta",
          "w1",
      }));
}

// Entries are compared by the canonical path of their java, so the four routes to one JDK give a
// single entry. The list is sorted by compareVersions, newest first.
TEST_F(JavaSearch, OneEntryPerInstallationNewestFirst) {
  const fs::path jdk = testing::buildJavaHome();
  // The same JDK through JAVA_HOME, a link in ~/.jdks, PATH and /usr/lib/jvm where it lives.
  env.set("JAVA_HOME", pathToUtf8(jdk));
  fs::create_directories(dir / "home/.jdks");
  fs::create_directory_symlink(jdk, dir / "home/.jdks/linked");
  env.set("PATH", pathToUtf8(jdk / "bin"));
  // A release file is enough: this java would fail if it were run.
  writeExecutable(dir / "home/.jdks/legacy/bin/java", testing::fakeJavaScript("", 1));
  dir.write("home/.jdks/legacy/release", "JAVA_VERSION=\"1.8.0_402\"\n");
  makeFakeJava(dir / "home/.jdks/future", "99.0.1", false);

  // The fake 99.0.1 must come first, and the legacy home must be read from its release file alone.
  auto found = findInstalledJavas(app, true);
  fs::path realExe = fs::canonical(jdk / "bin/java");
  auto sameJdk = std::count_if(found.begin(), found.end(), [&](const FoundJava& j) {
    std::error_code ec;
    // The error_code overload does not throw for a home whose java cannot be resolved. It yields
    // an empty path that matches nothing.
    return fs::canonical(javaBin(j.home, true), ec) == realExe;
  });
  EXPECT_EQ(sameJdk, 1);
  ASSERT_GE(found.size(), 3u);
  EXPECT_EQ(found.front().home, dir / "home/.jdks/future");
  EXPECT_EQ(found.front().major, 99);
  auto legacy = std::find_if(found.begin(), found.end(), [&](const FoundJava& j) { return j.major == 8; });
  ASSERT_NE(legacy, found.end());
  EXPECT_EQ(legacy->version, "1.8.0_402");
  for (size_t i = 1; i < found.size(); ++i)
    EXPECT_GE(compareVersions(found[i - 1].version, found[i].version), 0) << found[i].version;
}

// Only refresh=1 rescans. "" and "true" return the cached list. The ten minutes count from the
// last scan. pickSystemJava works on the same scan: for 11 it takes the 11.0.2 home, since 21 is
// not accepted for 11.
TEST_F(JavaSearch, RouteCachesForTenMinutesAndRescansOnlyOnRefreshOne) {
  api::Router router;
  java::registerRoutes(router, app);
  // Every call must answer 200. Each entry must carry major and version, and only the homes are
  // returned for the checks.
  auto homes = [&](const std::string& query) {
    api::Request req;
    req.method = "GET";
    req.path = "/api/java";
    if (!query.empty()) req.query = {{"refresh", query}};
    api::Response res;
    router.serve(req, res);
    EXPECT_EQ(res.status, 200) << res.body;
    std::vector<std::string> out;
    for (const Json& j : Json::parse(res.body)) {
      EXPECT_TRUE(j.contains("major") && j.contains("version"));
      out.push_back(j["home"].get<std::string>());
    }
    return out;
  };
  auto lists = [](const std::vector<std::string>& homes, const fs::path& home) {
    return std::find(homes.begin(), homes.end(), pathToUtf8(home)) != homes.end();
  };

  fs::path first = makeFakeJava(dir / "home/.jdks/first", "11.0.2", true);
  EXPECT_TRUE(lists(homes("1"), first));
  fs::path second = makeFakeJava(dir / "home/.jdks/second", "21.0.1", true);
  EXPECT_FALSE(lists(homes(""), second));
  EXPECT_FALSE(lists(homes("true"), second));
  EXPECT_TRUE(lists(homes("1"), second));

  // With noSystemJava on nothing is picked, yet the list still shows what was found.
  EXPECT_EQ(pickSystemJava(app, 11), first);
  app.settings.noSystemJava = true;
  EXPECT_EQ(pickSystemJava(app, 11), fs::path());
  EXPECT_TRUE(lists(homes(""), first));

  fs::path third = makeFakeJava(dir / "home/.jdks/third", "17.0.3", true);
  // At 9 minutes the cached list still lacks third. At 11 minutes a fresh scan finds it.
  clock::advance(9min);
  EXPECT_FALSE(lists(homes(""), third));
  clock::advance(2min);
  EXPECT_TRUE(lists(homes(""), third));
}

}  // namespace
}  // namespace tavro
