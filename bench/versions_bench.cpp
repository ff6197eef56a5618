// Loading a loader version over its vanilla parent and resolving its libraries, with files
// the size of a current release: 60 vanilla libraries (LWJGL with per-system natives and
// rules, old-style natives dictionaries), the full argument lists, and a Fabric-style child
// of 10 libraries that inherits from it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/json_impl.h"
#include "game/libraries.h"
#include "game/versions.h"
#include "util/files.h"
#include "util/ids.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// The vanilla id is both the parent's file name and the loader's inheritsFrom value, so this one
// string links the two files.
const char* kVanilla = "1.20.1";
const char* kLoader = "fabric-loader-0.15.0-1.20.1";

// A single allow rule that matches only the named system.
Json osRules(const std::string& os) { return Json::array({{{"action", "allow"}, {"os", {{"name", os}}}}}); }

// The size is 100000 plus the coordinate's length, so "a:b:1" gives 100005. The sha1 field is the
// SHA-1 hex of the coordinate text, and the url is the library host plus mavenPath's result.
Json artifactFor(const std::string& coordinate) {
  std::string path = mavenPath(coordinate);
  return {{"path", path}, {"sha1", sha1Hex(coordinate)}, {"size", 100000 + coordinate.size()},
          {"url", "https://libraries.minecraft.net/" + path}};
}

// With an empty os the entry gets no rules key at all.
Json library(const std::string& coordinate, const std::string& os = "") {
  Json l = {{"name", coordinate}, {"downloads", {{"artifact", artifactFor(coordinate)}}}};
  if (!os.empty()) l["rules"] = osRules(os);
  return l;
}

// Builds 60 entries: 23 plain ones, 2 with old-style natives, and 7 LWJGL modules at 5 entries
// each (35).
Json vanillaLibraries() {
  Json libs = Json::array();
  for (const char* c :
       {"ca.weblite:java-objc-bridge:1.1", "com.github.oshi:oshi-core:6.2.2", "com.google.code.gson:gson:2.10",
        "com.google.guava:failureaccess:1.0.1", "com.google.guava:guava:31.1-jre", "com.ibm.icu:icu4j:71.1",
        "com.mojang:authlib:4.0.43", "com.mojang:blocklist:1.0.10", "com.mojang:brigadier:1.1.8",
        "com.mojang:datafixerupper:6.0.8", "com.mojang:logging:1.1.1", "com.mojang:patchy:2.2.10",
        "commons-codec:commons-codec:1.15", "commons-io:commons-io:2.11.0", "commons-logging:commons-logging:1.2",
        "io.netty:netty-buffer:4.1.82.Final", "io.netty:netty-codec:4.1.82.Final",
        "io.netty:netty-common:4.1.82.Final", "io.netty:netty-handler:4.1.82.Final",
        "it.unimi.dsi:fastutil:8.5.9", "net.java.dev.jna:jna:5.12.1", "org.apache.logging.log4j:log4j-api:2.19.0",
        "org.apache.logging.log4j:log4j-core:2.19.0"})
    libs.push_back(library(c));
  // Old-style natives: a dictionary of classifiers with ${arch}, downloads per classifier.
  for (const char* c : {"com.mojang:text2speech:1.16.7", "tv.twitch:twitch-platform:5.16"}) {
    // Four classifiers per library, each with its own artifact keyed by the coordinate plus the
    // classifier.
    Json classifiers = Json::object();
    for (const char* cl : {"natives-linux", "natives-osx", "natives-windows-64", "natives-windows-32"})
      classifiers[cl] = artifactFor(std::string(c) + ":" + cl);
    libs.push_back({{"name", c},
                    {"downloads", {{"artifact", artifactFor(c)}, {"classifiers", classifiers}}},
                    {"natives", {{"linux", "natives-linux"}, {"osx", "natives-osx"}, {"windows", "natives-windows-${arch}"}}},
                    {"extract", {{"exclude", {"META-INF/"}}}}});
  }
  // Each module adds its main jar with no rules, three natives with single-system rules, and one
  // Windows x86 native.
  for (const char* module : {"lwjgl", "lwjgl-glfw", "lwjgl-jemalloc", "lwjgl-openal", "lwjgl-opengl", "lwjgl-stb",
                             "lwjgl-tinyfd"}) {
    std::string base = std::string("org.lwjgl:") + module + ":3.3.1";
    libs.push_back(library(base));
    libs.push_back(library(base + ":natives-linux", "linux"));
    libs.push_back(library(base + ":natives-macos", "osx"));
    libs.push_back(library(base + ":natives-windows", "windows"));
    Json x86 = library(base + ":natives-windows-x86");
    // Built without an os, then given one rule that needs both the windows name and the x86 arch.
    x86["rules"] = Json::array({{{"action", "allow"}, {"os", {{"name", "windows"}, {"arch", "x86"}}}}});
    libs.push_back(x86);
  }
  return libs;
}

// Wraps a value, either one string or an array of strings, together with the rules that decide
// whether it is used.
Json ruleArg(Json rules, Json value) { return {{"rules", std::move(rules)}, {"value", std::move(value)}}; }

// The game list gets 22 plain arguments plus two that depend on features. The JVM list gets four
// system-ruled entries, then six plain ones ending with -cp ${classpath}.
Json vanillaFile() {
  Json game = Json::array();
  for (const char* a : {"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir",
                        "${game_directory}", "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}",
                        "--uuid", "${auth_uuid}", "--accessToken", "${auth_access_token}", "--clientId",
                        "${clientid}", "--xuid", "${auth_xuid}", "--userType", "${user_type}", "--versionType",
                        "${version_type}"})
    game.push_back(a);
  game.push_back(ruleArg(Json::array({{{"action", "allow"}, {"features", {{"is_demo_user", true}}}}}), "--demo"));
  game.push_back(ruleArg(Json::array({{{"action", "allow"}, {"features", {{"has_custom_resolution", true}}}}}),
                         {"--width", "${resolution_width}", "--height", "${resolution_height}"}));
  Json jvm = Json::array();
  jvm.push_back(ruleArg(osRules("osx"), {"-XstartOnFirstThread"}));
  jvm.push_back(ruleArg(osRules("windows"),
                        "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"));
  // The version field holds a pattern, ^10\., rather than a literal version.
  jvm.push_back(ruleArg(Json::array({{{"action", "allow"}, {"os", {{"name", "windows"}, {"version", "^10\\."}}}}}),
                        {"-Dos.name=Windows 10", "-Dos.version=10.0"}));
  jvm.push_back(ruleArg(Json::array({{{"action", "allow"}, {"os", {{"arch", "x86"}}}}}), "-Xss1M"));
  for (const char* a : {"-Djava.library.path=${natives_directory}", "-Djna.tmpdir=${natives_directory}",
                        "-Dminecraft.launcher.brand=${launcher_name}", "-Dminecraft.launcher.version=${launcher_version}",
                        "-cp", "${classpath}"})
    jvm.push_back(a);
  return {{"id", kVanilla},
          {"type", "release"},
          {"mainClass", "net.minecraft.client.main.Main"},
          {"arguments", {{"game", game}, {"jvm", jvm}}},
          {"assetIndex", {{"id", "5"}, {"sha1", sha1Hex("5")}, {"size", 412000}, {"totalSize", 620000000},
                          {"url", "https://piston-meta.mojang.com/v1/packages/x/5.json"}}},
          {"assets", "5"},
          {"downloads", {{"client", artifactFor("net.minecraft:client:1.20.1")},
                         {"server", artifactFor("net.minecraft:server:1.20.1")}}},
          {"javaVersion", {{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
          {"libraries", vanillaLibraries()},
          {"logging", {{"client", {{"argument", "-Dlog4j.configurationFile=${path}"},
                                   {"file", {{"id", "client-1.12.xml"}, {"sha1", sha1Hex("log")}, {"size", 888},
                                             {"url", "https://piston-data.mojang.com/v1/objects/x/client-1.12.xml"}}},
                                   {"type", "log4j2-xml"}}}}},
          {"releaseTime", "2023-06-12T13:25:51+00:00"}};
}

// Unlike the vanilla entries these have no downloads block, only a coordinate and a repository
// base url. The loop adds ten, and the fabric-loader entry is an eleventh.
Json loaderFile() {
  Json libs = Json::array();
  for (const char* c : {"net.fabricmc:tiny-mappings-parser:0.3.0+build.17", "net.fabricmc:sponge-mixin:0.12.5+mixin.0.8.5",
                        "net.fabricmc:tiny-remapper:0.8.2", "net.fabricmc:access-widener:2.1.0",
                        "org.ow2.asm:asm:9.6", "org.ow2.asm:asm-analysis:9.6", "org.ow2.asm:asm-commons:9.6",
                        "org.ow2.asm:asm-tree:9.6", "org.ow2.asm:asm-util:9.6", "net.fabricmc:intermediary:1.20.1"})
    libs.push_back({{"name", c}, {"url", "https://maven.fabricmc.net/"}});
  libs.push_back({{"name", "net.fabricmc:fabric-loader:0.15.0"}, {"url", "https://maven.fabricmc.net/"}});
  // Has none of the parent's assets, downloads, javaVersion or logging keys; inheritsFrom names
  // the parent that holds them.
  return {{"id", kLoader},
          {"inheritsFrom", kVanilla},
          {"type", "release"},
          {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
          {"arguments", {{"game", Json::array()}, {"jvm", {"-DFabricMcEmu= net.minecraft.client.main.Main "}}}},
          {"libraries", libs}};
}

// One data folder with both files for the whole run.
struct Fixture {
  // dir is declared before app, so it is already set when app(dir) runs. Both files are written
  // once here, and their write statuses are ignored.
  Fixture() : dir(fs::temp_directory_path() / ("tavro-versions-bench-" + randID(4))), app(dir) {
    (void)writeJSON(versionJSONPath(app, kVanilla).value(), vanillaFile());
    (void)writeJSON(versionJSONPath(app, kLoader).value(), loaderFile());
  }
  // The error_code overload keeps remove_all from throwing inside a destructor.
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  App app;
  // A background context with no timeout, shared by every benchmark call.
  Context ctx = Context::background();
};

// A function-local static: built on the first call, shared by all three benchmarks, and destroyed
// at program exit, which removes the folder.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LoadAndResolve(benchmark::State& state) {
  Fixture& f = fixture();
  // Holds the count from the last iteration for the counter below.
  size_t resolved = 0;
  for (auto _ : state) {
    // Each iteration reads both files from disk again and then resolves; both steps are timed.
    auto v = loadVersionDepth(f.ctx, f.app, kLoader, 0);
    if (!v) {
      // A failed load stops this benchmark with the error text rather than timing failures.
      state.SkipWithError(v.error().text().c_str());
      return;
    }
    // Rules are matched against windowsOsFacts() in every run.
    auto libs = resolveLibraries(*v, f.app.mcDir / "libraries", f.app.endpoints, windowsOsFacts());
    resolved = libs.size();
    // Keeps the compiler from dropping the result as unused.
    benchmark::DoNotOptimize(libs);
  }
  // Reported as a custom "libraries" counter next to the time.
  state.counters["libraries"] = double(resolved);
}
BENCHMARK(BM_LoadAndResolve)->Unit(benchmark::kMicrosecond);

void BM_LoadVersionDepth(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // Only loading is timed; the result is discarded.
    auto v = loadVersionDepth(f.ctx, f.app, kLoader, 0);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_LoadVersionDepth)->Unit(benchmark::kMicrosecond);

void BM_ResolveLibraries(benchmark::State& state) {
  Fixture& f = fixture();
  // Loaded once before timing, so the loop measures resolution alone.
  auto v = loadVersionDepth(f.ctx, f.app, kLoader, 0);
  if (!v) {
    state.SkipWithError(v.error().text().c_str());
    return;
  }
  for (auto _ : state) {
    auto libs = resolveLibraries(*v, f.app.mcDir / "libraries", f.app.endpoints, windowsOsFacts());
    benchmark::DoNotOptimize(libs);
  }
}
BENCHMARK(BM_ResolveLibraries)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavro

// Supplies main(), which runs every registered benchmark.
BENCHMARK_MAIN();
