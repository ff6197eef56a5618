// Bedrock players on Java servers: Geyser's configuration, the crossplay plugins and the
// modded Geyser set with Hydraulic, against fake GeyserMC and Modrinth services.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/temp_dir.h"
#include "fakes/test_app.h"
#include "fakes/zip_builder.h"
#include "instances/content.h"
#include "servers/crossplay.h"
#include "servers/module.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Geyser's default configuration as the plugin writes it on its first run (shortened: the
// sections and the lines that matter, with their comments).
const char* const kGeyserDefault = R"(# --------------------------------
# Geyser Configuration File
#
# A bridge between Minecraft: Bedrock Edition and Minecraft: Java Edition.
# --------------------------------

bedrock:
  # The IP address that will listen for connections.
  #address: 0.0.0.0
  # The port that will listen for connections
  port: 19132
  # This option makes the Bedrock port the same as the Java port every time you start the server.
  clone-remote-port: false
  motd1: "Geyser"
  motd2: "Another Geyser server."
  # DO NOT uncomment and change this unless Geyser runs on a different internal port.
  # broadcast-port: 19132
remote:
  # The IP address of the remote (Java Edition) server
  address: auto
  # The port of the remote (Java Edition) server
  port: 25565
  # Authentication type. Can be offline, online, or floodgate.
  auth-type: online
  use-proxy-protocol: false

# Floodgate uses encryption to ensure use from authorised sources.
floodgate-key-file: key.pem
)";

// Inserts "\r" before each "\n". `at += 2` steps past the inserted "\r" and the "\n" so the same
// newline is not found again. Example: "a\nb\n" becomes "a\r\nb\r\n".
std::string withCRLF(std::string text) {
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
  return text;
}

// patchGeyserConfig should change the port only inside the `bedrock:` section, rewrite every
// auth-type line to floodgate, and leave every other byte alone.
TEST(GeyserConfig, PortOnlyInTheBedrockSectionAndEveryAuthLineFloodgate) {
  struct Case {
    const char* name;
    std::string text;
    int port;
    std::string want;
  };
  std::string patched = kGeyserDefault;
  // The first "  port: 19132" (13 characters) is the port under `bedrock:`. In the shown text the
  // broadcast-port comment has "-port" and does not match.
  patched.replace(patched.find("  port: 19132"), 13, "  port: 19134");
  patched.replace(patched.find("auth-type: online"), 17, "auth-type: floodgate");
  std::string authOnly = kGeyserDefault;
  // For the port-0 case, the expected file changes only the auth line (17 characters for
  // "auth-type: online").
  authOnly.replace(authOnly.find("auth-type: online"), 17, "auth-type: floodgate");
  // A CRLF file: the changed port line loses its carriage return, every other line keeps it.
  std::string crlf = withCRLF(kGeyserDefault);
  std::string crlfWant = withCRLF(authOnly);
  // The 14 characters replaced include the port line's "\r", so the expected file has "  port:
  // 19200\n" there and "\r\n" everywhere else.
  crlfWant.replace(crlfWant.find("  port: 19132\r"), 14, "  port: 19200");
  // The cases cover section order, any indentation of the auth line, extra spaces after its colon,
  // and a bedrock section without a port, where no port line is added.
  const Case cases[] = {
      {"default file", kGeyserDefault, 19134, patched},
      {"port 0 changes only the authentication", kGeyserDefault, 0, authOnly},
      {"windows line ends", crlf, 19200, crlfWant},
      // Sections in another order: remote's port stays, bedrock's changes.
      {"remote first",
       "remote:\n  port: 25565\n  auth-type: online\nbedrock:\n  port: 19132\n",
       19140, "remote:\n  port: 25565\n  auth-type: floodgate\nbedrock:\n  port: 19140\n"},
      // Any indentation of the auth line, and one at the top level.
      {"auth lines anywhere",
       "auth-type: offline\nremote:\n      auth-type:   online\n",
       19132, "auth-type: floodgate\nremote:\n      auth-type:   floodgate\n"},
      // No port line under bedrock: nothing else is touched.
      {"bedrock without port", "bedrock:\n  motd1: x\nremote:\n  port: 25565\n", 19132,
       "bedrock:\n  motd1: x\nremote:\n  port: 25565\n"},
  };
  // Each case gets a fresh temporary folder so the config file from one case cannot leak into the
  // next.
  for (const auto& c : cases) {
    testing::TempDir dir;
    ASSERT_TRUE(writeFileAtomic(dir / "plugins/Geyser-Spigot/config.yml", c.text));
    EXPECT_TRUE(patchGeyserConfig(dir.path(), c.port)) << c.name;
    EXPECT_EQ(readFile(dir / "plugins/Geyser-Spigot/config.yml").value(), c.want) << c.name;
  }
}

TEST(GeyserConfig, FilesLookedForInOrderAndNoneFound) {
  testing::TempDir dir;
  // With no config file in any of the searched places, the function returns false.
  EXPECT_FALSE(patchGeyserConfig(dir.path(), 19132));
  ASSERT_TRUE(writeFileAtomic(dir / "config/geyser/config.yml", "bedrock:\n  port: 1\n"));
  ASSERT_TRUE(writeFileAtomic(dir / "config/Geyser-Fabric/config.yml", "bedrock:\n  port: 1\n"));
  // Both files exist, yet only config/Geyser-Fabric changes: it is looked for before
  // config/geyser, and only the first file found is patched.
  EXPECT_TRUE(patchGeyserConfig(dir.path(), 19136));
  EXPECT_EQ(readFile(dir / "config/Geyser-Fabric/config.yml").value(), "bedrock:\n  port: 19136\n");
  EXPECT_EQ(readFile(dir / "config/geyser/config.yml").value(), "bedrock:\n  port: 1\n");
}

// Builds the bytes of a jar whose only entry is a fabric.mod.json with the given id and `depends`
// object. For example, `fabricModJar("hydraulic", R"({"minecraft":">=1.21 <1.21.2"})")` gives a
// mod limited to that game range.
std::string fabricModJar(const std::string& id, const std::string& depends = "{}") {
  return testing::zipBytes({{"fabric.mod.json", R"({"schemaVersion":1,"id":")" + id +
                                                     R"(","version":"1.0","depends":)" + depends + "}"}});
}

class Crossplay : public ::testing::Test {
 protected:
  // The clock's speed is changed for each test and put back in TearDown, so it does not carry over
  // into other tests.
  void SetUp() override {
    clock::setSpeed(1000);
    // Every service address of the app points at the fake service, so all downloads in these tests
    // hit `svc`.
    t.app().endpoints = svc.endpoints();
  }
  void TearDown() override { clock::reset(); }

  ServerManager& sm() { return serverManager(t.app()); }
  ServerConfig make(const std::string& type, const std::string& mc = "1.21.1") {
    return sm().Create("Дача", type, mc, 1024, true).value();
  }
  fs::path at(const ServerConfig& c, const std::string& rel) { return sm().Dir(c.id) / pathFromUtf8(rel); }

  // A GeyserMC project's latest build for `platform`, served with the digest `sha256`
  // (the file's own unless given).
  void geyserBuild(const std::string& project, const std::string& platform, const std::string& bytes,
                   std::string sha256 = "") {
    // An empty digest means the bytes' own SHA-256. Passing another digest lets a test serve a
    // build whose file does not match what it publishes.
    if (sha256.empty()) sha256 = sha256Hex(bytes);
    Json build = {{"project_id", project}, {"project_name", project}, {"version", "2.4.1"}, {"build", 650},
                  {"time", "2026-11-30T10:00:00.000Z"}, {"channel", "default"}, {"promoted", false},
                  {"changes", Json::array()},
                  {"downloads", {{platform, {{"name", project + "-" + platform + ".jar"}, {"sha256", sha256}}}}}};
    // The "latest" query returns the build record. The download path is built from that record's
    // version 2.4.1 and build 650, so the served file path must use the same two values.
    const std::string base = "/geyserApi/v2/projects/" + project + "/versions/";
    svc.json(base + "latest/builds/latest", build.dump());
    svc.file(base + "2.4.1/builds/650/downloads/" + platform, bytes);
  }
  // A Modrinth mod or plugin with one version whose file is `bytes`.
  void modrinth(const std::string& project, const std::string& file, const std::string& bytes) {
    // One version whose file is served from the fake CDN, published with the SHA-1 and SHA-512 of
    // `bytes`.
    std::string v = testing::modrinthVersionWith(
        {project + "-v", project, file, svc.url() + "/cdn/" + file, sha1Hex(bytes), sha512Hex(bytes)});
    svc.json("/modrinthApi/project/" + project + "/version", "[" + v + "]");
    // The project record gives the title "Title <project>".
    svc.json("/modrinthApi/project/" + project, testing::modrinthProjectWith(project, "Title " + project));
    svc.file("/cdn/" + file, bytes);
  }

  // `svc` is declared before `t`, so it is constructed first and destroyed after the app.
  testing::FakeService svc;
  testing::TestApp t;
  Context ctx = Context::background();
};

TEST_F(Crossplay, PluginsVerifiedInstalledAndRecorded) {
  auto c = make("crossplay");
  geyserBuild("geyser", "spigot", "geyser plugin");
  geyserBuild("floodgate", "spigot", "floodgate plugin");
  modrinth("viaversion", "ViaVersion-5.2.jar", "via");
  Task task("t", "install", ctx);
  // Geyser and Floodgate come from the GeyserMC builds and ViaVersion from Modrinth.
  ASSERT_TRUE(sm().installCrossplayPlugins(ctx, &task, c));
  EXPECT_EQ(readFile(at(c, "plugins/Geyser-Spigot.jar")).value(), "geyser plugin");
  EXPECT_EQ(readFile(at(c, "plugins/floodgate-spigot.jar")).value(), "floodgate plugin");
  EXPECT_EQ(readFile(at(c, "plugins/ViaVersion-5.2.jar")).value(), "via");
  // No `.new` staging file remains once the plugin is in place.
  EXPECT_FALSE(tavro::exists(at(c, "plugins/Geyser-Spigot.jar.new")));
  auto meta = loadContentMeta(sm().Dir(c.id));
  EXPECT_EQ(meta["plugins/Geyser-Spigot.jar"].title, "Geyser");
  EXPECT_EQ(meta["plugins/floodgate-spigot.jar"].projectId, "floodgate");
  // The GeyserMC plugins are recorded with source "geysermc", and the installed-project keys have
  // the form "<source>:<project>".
  EXPECT_EQ(meta["plugins/floodgate-spigot.jar"].source, "geysermc");
  auto installed = installedProjectIDs(sm().Dir(c.id));
  EXPECT_TRUE(installed.count("geysermc:geyser") && installed.count("modrinth:viaversion"));
}

TEST_F(Crossplay, ServiceDownKeepsOlderPluginsAndBadDigestKeepsNothing) {
  auto c = make("crossplay");
  // Nothing there yet and nothing to fetch: the install fails, naming the plugin.
  Task task("t", "install", ctx);
  // Nothing is served and no jar exists, so the Geyser download fails the whole install.
  // `rfind(prefix, 0) == 0` is a prefix check on the error text.
  auto st = sm().installCrossplayPlugins(ctx, &task, c);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text().rfind("не удалось скачать Geyser: ", 0), 0u) << st.error().text();

  // Jars from an earlier install stay when the service cannot be reached; ViaVersion's
  // failure is only a message.
  ASSERT_TRUE(writeFileAtomic(at(c, "plugins/Geyser-Spigot.jar"), "old geyser"));
  ASSERT_TRUE(writeFileAtomic(at(c, "plugins/floodgate-spigot.jar"), "old floodgate"));
  // With the old Geyser and Floodgate jars present, the same unreachable service still lets the
  // install succeed and keep them. ViaVersion's failure only ends up in the task's message.
  ASSERT_TRUE(sm().installCrossplayPlugins(ctx, &task, c));
  EXPECT_EQ(readFile(at(c, "plugins/Geyser-Spigot.jar")).value(), "old geyser");
  EXPECT_EQ(task.view().message.rfind("ViaVersion не поставился (", 0), 0u) << task.view().message;

  // A build whose bytes differ from the published digest never replaces the plugin.
  geyserBuild("geyser", "spigot", "tampered", sha256Hex("genuine"));
  geyserBuild("floodgate", "spigot", "new floodgate");
  // The install still succeeds: the old Geyser jar stays, while Floodgate, whose digest matches,
  // is updated.
  ASSERT_TRUE(sm().installCrossplayPlugins(ctx, &task, c));
  EXPECT_EQ(readFile(at(c, "plugins/Geyser-Spigot.jar")).value(), "old geyser");
  EXPECT_EQ(readFile(at(c, "plugins/floodgate-spigot.jar")).value(), "new floodgate");
  EXPECT_FALSE(tavro::exists(at(c, "plugins/Geyser-Spigot.jar.new")));
}

TEST_F(Crossplay, EnableBedrockPicksAFreePortOnModdedKindsOnly) {
  auto paper = make("paper");
  // Paper is not a modded kind, so enableBedrock refuses it.
  EXPECT_EQ(sm().enableBedrock(paper).error().text(), "вход с Bedrock для модов есть только на серверах Fabric и NeoForge");
  auto fabric = make("fabric");
  // The Java port is set to 19132, and the port chosen for Bedrock is then expected to be 19134.
  fabric.port = 19132;
  ASSERT_TRUE(sm().Save(fabric));
  ASSERT_TRUE(sm().enableBedrock(fabric));
  EXPECT_EQ(fabric.bedrockPort, 19134);
  // enableBedrock updates the config passed in and also saves it.
  EXPECT_EQ(sm().Get(fabric.id)->bedrockPort, 19134);
  auto second = make("neoforge");
  ASSERT_TRUE(sm().enableBedrock(second));
  // The second server is expected to get 19136 because 19134 now belongs to the first server.
  EXPECT_EQ(second.bedrockPort, 19136);  // 19134 is the first server's now

  // Through the action: a second time is refused.
  auto answer = t.call("POST", "/api/servers/" + fabric.id + "/bedrock");
  // The route refuses a server that already has Bedrock enabled, with status 400.
  EXPECT_EQ(answer.status, 400);
  EXPECT_NE(answer.body.find("вход с Bedrock уже включён"), std::string::npos) << answer.body;
}

TEST_F(Crossplay, ModdedGeyserWithHydraulicAcceptedOrRejectedByItsGameRange) {
  modrinth("fabric-api", "fabric-api.jar", fabricModJar("fabric-api"));
  modrinth("geyser", "Geyser-Fabric.jar", fabricModJar("geyser-fabric"));
  modrinth("floodgate", "Floodgate-Fabric.jar", fabricModJar("floodgate"));
  // Hydraulic is served only for the "fabric" platform, and its jar declares the game range
  // ">=1.21 <1.21.2".
  geyserBuild("hydraulic", "fabric", fabricModJar("hydraulic", R"({"minecraft":">=1.21 <1.21.2"})"));

  auto fits = make("fabric", "1.21.1");
  Task task("t", "install", ctx);
  ASSERT_TRUE(sm().installModdedGeyser(ctx, &task, fits));
  for (const char* jar : {"mods/fabric-api.jar", "mods/Geyser-Fabric.jar", "mods/Floodgate-Fabric.jar", "mods/hydraulic.jar"})
    EXPECT_TRUE(tavro::exists(at(fits, jar))) << jar;
  // For 1.21.1 the range fits, so no note is set and Hydraulic is recorded with its beta title.
  EXPECT_EQ(fits.hydraulicNote, "");
  EXPECT_EQ(loadContentMeta(sm().Dir(fits.id))["mods/hydraulic.jar"].title, "Hydraulic (бета)");

  auto older = make("fabric", "1.20.1");
  ASSERT_TRUE(sm().installModdedGeyser(ctx, &task, older));
  EXPECT_TRUE(tavro::exists(at(older, "mods/Geyser-Fabric.jar")));
  // 1.20.1 is outside the range that the jar itself declares, so Geyser is installed while
  // Hydraulic is dropped without leaving a staging file.
  EXPECT_FALSE(tavro::exists(at(older, "mods/hydraulic.jar")));
  EXPECT_FALSE(tavro::exists(at(older, "mods/hydraulic.jar.new")));
  // The note quotes the range taken from the jar.
  EXPECT_EQ(older.hydraulicNote,
            "Hydraulic пока работает только с Minecraft >=1.21 <1.21.2 — блоки и предметы из модов Bedrock-игроки не увидят");

  // No Hydraulic build at all: a note, not a failure.
  auto neo = make("neoforge", "1.21.1");
  ASSERT_TRUE(sm().installModdedGeyser(ctx, &task, neo));
  // NeoForge has no Hydraulic build here. That gives a note starting "Hydraulic не скачался", and
  // the install still succeeds.
  EXPECT_EQ(neo.hydraulicNote.rfind("Hydraulic не скачался", 0), 0u);
}

TEST_F(Crossplay, MissingGeyserModFailsWithTheVersionAdvice) {
  modrinth("floodgate", "Floodgate-Fabric.jar", fabricModJar("floodgate"));
  // An empty version list means no Geyser mod for the server's game version.
  svc.json("/modrinthApi/project/geyser/version", "[]");
  auto c = make("fabric", "1.16.5");
  Task task("t", "install", ctx);
  auto st = sm().installModdedGeyser(ctx, &task, c);
  ASSERT_FALSE(st);
  // The error names the mod, the loader and the version and advises choosing a newer Minecraft
  // version. Only the prefix is checked.
  EXPECT_EQ(st.error().text().rfind("geyser для Fabric 1.16.5 не нашёлся — для входа с Bedrock выберите версию Minecraft поновее (", 0), 0u)
      << st.error().text();
}

}  // namespace
}  // namespace tavro
