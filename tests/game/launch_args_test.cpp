// Command lines built from old- and new-style version files.
#include "game/launch_args.h"

#include <gtest/gtest.h>

#include "core/json_impl.h"
#include "core/utf8_path.h"

namespace tavro {
namespace {

using Args = std::vector<std::string>;

// This heap-dump option appears only in the expected lists that fall back to the legacy JVM
// options: the old-style version, and the new-style version whose jvm list names no classpath. The
// Windows version that lists its own classpath does not get it.
const char* kHeapDump =
    "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump";

// Parses the version text and fills in the fields the builder reads besides it. The classpath has
// two entries, one containing a space to show it stays a single argument. The asset index and the
// assets folder are also set.
Prepared prepared(const char* versionJson) {
  Prepared p;
  EXPECT_TRUE(fromJson(Json::parse(versionJson), p.V).ok());
  p.Classpath = {"/data/mc/libraries/my lib.jar", "/data/mc/versions/x/x.jar"};
  p.AssetIndex = "17";
  p.GameAssets = "/data/mc/assets";
  return p;
}

// The accounts follow the Account field order. msa carries the token "tok" and the xuid "2535".
// offline's token "ignored" never reaches the command line, where its access token shows as "0".
Account msa() { return {"0123abcd", "Steve", "msa", "tok", 0, "", "2535", "", ""}; }
Account offline() { return {"0123abcd", "Alex", "offline", "ignored", 0, "", "", "", ""}; }

// The folders are fixed for every test: /data/mc is the root, /data/inst/game the game directory
// and /data/inst/natives the natives folder. Only memory, extra options and the machine vary.
std::vector<std::string> build(const Prepared& p, const Account& a, int memoryMB, std::string_view extra,
                               const OsFacts& os) {
  return buildLaunchArgs(p, a, "/data/mc", "/data/inst/game", "/data/inst/natives", memoryMB, extra, os);
}

TEST(LaunchArgs, NewStyleVersionOnWindows) {
  Prepared p = prepared(R"({
    "id": "1.20.1", "type": "release", "mainClass": "net.minecraft.client.main.Main",
    "arguments": {
      "jvm": [
        {"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
        {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "-Dos.name=Windows 10"},
        "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"
      ],
      "game": [
        "--username", "${auth_player_name}", "--version", "${version_name}",
        "--accessToken", "${auth_access_token}", "--userType", "${user_type}",
        {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
         "value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]},
        "--quickPlayPath", "${quickPlayPath}"
      ]
    }
  })");
  p.LoggingArg = "-Dlog4j.configurationFile=/data/mc/assets/log_configs/client-1.12.xml";

  // The expected order is: memory options, then the extra options split on whitespace with blank
  // runs dropped, then the jvm entries whose rules allow Windows, then the logging argument, main
  // class and game arguments. The resolution group is absent because its feature is unset.
  // ${quickPlayPath} has no table entry, so it stays literal. The classpath is joined with the
  // Windows ';'.
  EXPECT_EQ(build(p, msa(), 4096, "  -Dfoo=1   -XX:+UseG1GC  ", windowsOsFacts()),
            (Args{"-Xmx4096M",
                  "-Xms512M",
                  "-Dfoo=1",
                  "-XX:+UseG1GC",
                  "-Dos.name=Windows 10",
                  "-Djava.library.path=/data/inst/natives",
                  "-cp",
                  "/data/mc/libraries/my lib.jar;/data/mc/versions/x/x.jar",
                  "-Dlog4j.configurationFile=/data/mc/assets/log_configs/client-1.12.xml",
                  "net.minecraft.client.main.Main",
                  "--username",
                  "Steve",
                  "--version",
                  "1.20.1",
                  "--accessToken",
                  "tok",
                  "--userType",
                  "msa",
                  "--quickPlayPath",
                  "${quickPlayPath}"}));
}

TEST(LaunchArgs, LegacyVersionOfflineOnPosix) {
  Prepared p = prepared(R"({
    "id": "1.7.10", "mainClass": "net.minecraft.client.main.Main",
    "minecraftArguments": "--username ${auth_player_name}  --session ${auth_session} --gameDir ${game_directory} --assetsDir ${game_assets} --accessToken ${auth_access_token} --userType ${user_type} --userProperties ${user_properties} --versionType ${version_type}"
  })");
  // The last field is the classpath separator, which joins the two entries with ':' below.
  const OsFacts posix{"linux", "x86_64", "6.1", ":"};

  // minecraftArguments is split on spaces, and the double space yields no empty argument. The
  // offline account gets "-" as session, "0" as token, "legacy" as user type and "{}" as
  // properties. A version file without a type reports "release".
  EXPECT_EQ(build(p, offline(), 256, "", posix),
            (Args{"-Xmx256M",
                  "-Xms256M",
                  kHeapDump,
                  "-Djava.library.path=/data/inst/natives",
                  "-cp",
                  "/data/mc/libraries/my lib.jar:/data/mc/versions/x/x.jar",
                  "net.minecraft.client.main.Main",
                  "--username",
                  "Alex",
                  "--session",
                  "-",
                  "--gameDir",
                  "/data/inst/game",
                  "--assetsDir",
                  "/data/mc/assets",
                  "--accessToken",
                  "0",
                  "--userType",
                  "legacy",
                  "--userProperties",
                  "{}",
                  "--versionType",
                  "release"}));
}

TEST(LaunchArgs, NewStyleVersionWithoutClasspathGetsTheLegacyOptions) {
  // Loader versions may list JVM entries of their own that do not name the classpath.
  Prepared p =
      prepared(R"({"id": "x", "mainClass": "M", "arguments": {"jvm": ["-DFabricMcEmu=1"], "game": []}})");
  // The legacy options (heap dump, library path, classpath) come first, and the version's own JVM
  // entry follows them, before the main class.
  EXPECT_EQ(build(p, msa(), 1024, "", windowsOsFacts()),
            (Args{"-Xmx1024M", "-Xms512M", kHeapDump, "-Djava.library.path=/data/inst/natives", "-cp",
                  "/data/mc/libraries/my lib.jar;/data/mc/versions/x/x.jar", "-DFabricMcEmu=1", "M"}));
}

TEST(LaunchArgs, MemoryOptions) {
  Prepared p = prepared(R"({"id": "x", "mainClass": "M"})");
  struct Case {
    int memory;
    const char *xmx, *xms;
  } cases[] = {{4096, "-Xmx4096M", "-Xms512M"}, {512, "-Xmx512M", "-Xms512M"}, {256, "-Xmx256M", "-Xms256M"}};
  // -Xmx always equals the requested memory. -Xms is 512 unless the request is lower, in which
  // case it matches: 4096 gives 512, 512 gives 512, and 256 gives 256.
  for (const auto& c : cases) {
    Args args = build(p, msa(), c.memory, "", windowsOsFacts());
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[0], c.xmx);
    EXPECT_EQ(args[1], c.xms);
  }
}

TEST(LaunchArgs, PlaceholderTable) {
  Prepared p = prepared(R"({"id": "1.20.1-fabric", "mainClass": "M"})");
  Placeholders t =
      launchPlaceholders(p, msa(), "/data/mc", "/data/inst/game", "/data/inst/natives", windowsOsFacts());
  // The table has exactly 22 names, so adding a placeholder changes this count.
  EXPECT_EQ(t.size(), 22u);
  EXPECT_EQ(t["clientid"], "");
  EXPECT_EQ(t["launcher_name"], "tavro-launcher");
  EXPECT_EQ(t["launcher_version"], "1.5.0");
  // The session value joins "token:", the access token "tok" and the account's "0123abcd" with
  // colons.
  EXPECT_EQ(t["auth_session"], "token:tok:0123abcd");
  EXPECT_EQ(t["auth_xuid"], "2535");
  EXPECT_EQ(t["version_type"], "release");
  EXPECT_EQ(t["assets_index_name"], "17");
  // The expectation is built by the same path join, so the separator matches the system's own.
  EXPECT_EQ(t["library_directory"], pathToUtf8(std::filesystem::path("/data/mc") / "libraries"));
  EXPECT_EQ(t["classpath_separator"], ";");
}

TEST(LaunchArgs, Substitute) {
  // b_2's value is itself a placeholder, which shows that substitution makes a single pass.
  const Placeholders table{{"a", "1"}, {"b_2", "${a}"}, {"empty", ""}};
  struct Case {
    const char *text, *want;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"${a}", "1"},
      {"x${a}y${a}z", "x1y1z"},
      {"${a}${empty}${a}", "11"},
      {"${b_2}", "${a}"},  // values are not substituted again
      {"${unknown}/${a}", "${unknown}/1"},
      {"${a-b} ${} $a {a} $${a}", "${a-b} ${} $a {a} $1"},
      {"${${a}}", "${1}"},
  };
  // Unknown names, empty braces, a bare $ and unbraced names stay as written. In "$${a}" only the
  // braced part is replaced, and in "${${a}}" only the inner pair is replaced.
  for (const auto& c : cases) EXPECT_EQ(substitute(c.text, table), c.want) << c.text;
}

}  // namespace
}  // namespace tavro
