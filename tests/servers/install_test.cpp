// Installing server software of every kind against fake services, with checksums checked.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/settings.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "fakes/java_home.h"
#include "fakes/test_app.h"
#include "fakes/vanilla_fixture.h"
#include "fakes/zip_builder.h"
#include "java/discovery.h"
#include "servers/module.h"
#include "servers/properties.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/zip.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::FakeService;
using testing::TestApp;
using testing::VanillaFixture;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Hashes `bytes` by writing them to a file and running fileMD5 on it; the fake Purpur answer
// publishes this digest.
std::string md5Of(const testing::TempDir& dir, const std::string& bytes) {
  return fileMD5(Context::background(), dir.write("md5-input", bytes)).value();
}

class ServerInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    t.app().endpoints = svc.endpoints();
    (void)updateSettings(t.app(), [](Settings& s) { s.noSystemJava = true; });
    VanillaFixture fx;
    // The vanilla server jar's bytes are "vanilla server jar", which the vanilla case in JavaKinds
    // compares against.
    fx.opts.serverJar = "vanilla server jar";
    fx.serve(svc);
    // The version's runtime, already provided: the machine's Java in the managed folder.
    fs::path runtime = t.dataDir() / "runtime/java-runtime-gamma";
    fs::create_directories(runtime / "bin");
    // The runtime's java binary is a symlink to the one in a test Java home rather than a copy.
    fs::create_symlink(javaBin(testing::buildJavaHome(), true), javaBin(runtime, true));
    // The `.tavro-ok` marker holding "17" is written next to the runtime's bin folder.
    ASSERT_TRUE(writeFileAtomic(runtime / ".tavro-ok", "17").ok());
  }
  ServerManager& sm() { return serverManager(t.app()); }
  ServerConfig create(const std::string& type, const std::string& mc = "1.20.1") {
    // The name is empty, and the game version defaults to 1.20.1.
    return sm().Create("", type, mc, 0, true).value();
  }
  // The install runs without a task, so no progress is reported anywhere.
  Status install(ServerConfig& c) { return sm().Install(Context::background(), nullptr, c); }
  std::string zipBytes(const Entries& entries) {
    // Builds the zip on disk under the data folder and returns its bytes.
    return readFile(testing::makeZip(t.dataDir() / "made.zip", entries)).value();
  }
  void serveWithSha1(const std::string& path, const std::string& bytes) {
    svc.file(path, bytes);
    // Serves the file together with a `.sha1` file next to it holding the hex SHA-1 and a newline,
    // the way the Forge tests' installers are checked.
    svc.file(path + ".sha1", sha1Hex(bytes) + "\n");
  }
  // The fake installer; in server mode it creates the files listed.
  std::string installer(const std::string& serverFiles) {
    // TAVRO_FAKE_INSTALLER_JAR is a build-time path. Every entry of that jar is copied, then the
    // two extra entries are added.
    auto jar = ZipReader::open(TAVRO_FAKE_INSTALLER_JAR);
    Entries entries;
    for (size_t i = 0; i < jar->names().size(); ++i) entries.emplace_back(jar->names()[i], jar->read(i).value());
    // The profile has no processors, so the installer has nothing to run beyond creating the
    // files.
    entries.emplace_back("install_profile.json", R"({"profile":"forge","minecraft":"1.20.1","processors":[]})");
    // `serverFiles` lists one relative path per line for the fake installer to create in server
    // mode.
    entries.emplace_back("fake-server-files.txt", serverFiles);
    return zipBytes(entries);
  }

  FakeService svc;
  TestApp t;
  testing::TempDir scratch;
};

TEST_F(ServerInstall, JavaKinds) {
  std::string paper = "paper jar", purpur = "purpur jar", fabric = "fabric launcher";
  // No STABLE build: the first one listed.
  svc.json("/paperFill/v3/projects/paper/versions/1.20.1/builds",
           Json::array({{{"id", 196},
                         {"channel", "BETA"},
                         {"downloads",
                          {{"server:default",
                            {{"url", svc.url() + "/files/paper-196.jar"}, {"checksums", {{"sha256", sha256Hex(paper)}}}}}}}},
                        {{"id", 195}, {"channel", "ALPHA"}, {"downloads", Json::object()}}})
               .dump());
  svc.file("/files/paper-196.jar", paper);
  // Purpur publishes an MD5 instead of a SHA-256.
  svc.json("/purpurApi/v2/purpur/1.20.1/latest", Json{{"build", "2062"}, {"md5", md5Of(scratch, purpur)}}.dump());
  svc.file("/purpurApi/v2/purpur/1.20.1/2062/download", purpur);
  // The stable loader 0.16.14 is chosen over the unstable 0.17.0-beta, and the stable installer
  // 1.0.3 over 1.1.0. The jar path below joins the game version, the loader and the installer.
  svc.json("/fabricMeta/v2/versions/loader/1.20.1",
           R"([{"loader":{"version":"0.17.0-beta","stable":false}},{"loader":{"version":"0.16.14","stable":true}}])");
  svc.json("/fabricMeta/v2/versions/installer", R"([{"version":"1.1.0","stable":false},{"version":"1.0.3","stable":true}])");
  svc.file("/fabricMeta/v2/versions/loader/1.20.1/0.16.14/1.0.3/server/jar", fabric);

  struct Case {
    std::string type, file, bytes, loaderVersion;
  };
  std::vector<Case> cases = {
      {"vanilla", "server.jar", "vanilla server jar", ""},
      {"paper", "paper.jar", paper, "196"},
      {"purpur", "purpur.jar", purpur, ""},
      {"fabric", "fabric-server-launch.jar", fabric, "0.16.14"},
  };
  for (const auto& c : cases) {
    auto s = create(c.type);
    if (c.type == "paper") {
      // A stale `paper.jar.build` is planted before the Paper install. The check at the end of the
      // loop shows that the install removes it; the other kinds never had it.
      ASSERT_TRUE(writeFileAtomic(sm().Dir(s.id) / "paper.jar.build", "old"));
    }
    auto st = install(s);
    ASSERT_TRUE(st) << c.type << ": " << st.error().text();
    auto saved = sm().Get(s.id).value();
    EXPECT_TRUE(saved.installed) << c.type;
    // Every Java kind here starts with `-jar` and its own jar name.
    EXPECT_EQ(saved.command, (std::vector<std::string>{"-jar", c.file})) << c.type;
    EXPECT_EQ(saved.loaderVersion, c.loaderVersion) << c.type;
    EXPECT_EQ(readFile(sm().Dir(s.id) / pathFromUtf8(c.file)).value(), c.bytes) << c.type;
    EXPECT_FALSE(tavro::exists(sm().Dir(s.id) / "paper.jar.build"));
  }
}

TEST_F(ServerInstall, PublisherChecksumMismatchRefused) {
  // The build is STABLE, but the published SHA-256 is that of "other" while the file is
  // "tampered".
  svc.json("/paperFill/v3/projects/paper/versions/1.20.1/builds",
           Json::array({{{"id", 7},
                         {"channel", "STABLE"},
                         {"downloads",
                          {{"server:default",
                            {{"url", svc.url() + "/files/paper.jar"}, {"checksums", {{"sha256", sha256Hex("other")}}}}}}}}})
               .dump());
  svc.file("/files/paper.jar", "tampered");
  svc.json("/purpurApi/v2/purpur/1.20.1/latest", Json{{"build", "1"}, {"md5", md5Of(scratch, "other")}}.dump());
  svc.file("/purpurApi/v2/purpur/1.20.1/1/download", "tampered");
  svc.file("/forgeMaven/net/minecraftforge/forge/maven-metadata.xml",
           "<metadata><versioning><versions><version>1.20.1-47.3.0</version></versions></versioning></metadata>");
  std::string path = "/forgeMaven/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar";
  svc.file(path, "tampered");
  // The sidecar holds the SHA-1 of "other", so the Forge installer fails its check.
  svc.file(path + ".sha1", sha1Hex("other"));

  struct Case {
    std::string type, error, file;
  };
  std::vector<Case> cases = {
      {"paper", "контрольная сумма не совпала: paper.jar", "files/paper.jar"},
      {"purpur", "Purpur: контрольная сумма не совпала: purpur.jar", "files/purpur.jar"},
      {"forge", "контрольная сумма не совпала: forge-1.20.1-47.3.0-installer.jar", ""},
  };
  for (const auto& c : cases) {
    auto s = create(c.type);
    auto st = install(s);
    ASSERT_FALSE(st) << c.type;
    EXPECT_EQ(st.error().text(), c.error);
    // After a refused download the server stays not installed.
    EXPECT_FALSE(sm().Get(s.id)->installed);
    if (!c.file.empty()) {
      EXPECT_FALSE(tavro::exists(sm().root() / s.id / pathFromUtf8(c.file)));
    }
  }
  // A refused Forge installer is not kept in the installer cache.
  EXPECT_FALSE(tavro::exists(t.dataDir() / "cache/installers/forge-1.20.1-47.3.0-installer.jar"));
}

TEST_F(ServerInstall, ForgeStartsTheInstalledVersion) {
  svc.file("/forgeMaven/net/minecraftforge/forge/maven-metadata.xml",
           "<metadata><versioning><versions><version>1.20.1-47.3.0</version><version>1.20.1-47.2.0</version>"
           "</versions></versioning></metadata>");
  const std::string lib = "libraries/net/minecraftforge/forge/";
  // Each installer creates an argument file and a server jar under its own version folder in
  // libraries.
  for (std::string v : {"1.20.1-47.2.0", "1.20.1-47.3.0"})
    serveWithSha1("/forgeMaven/net/minecraftforge/forge/" + v + "/forge-" + v + "-installer.jar",
                  installer(lib + v + "/win_args.txt\n" + lib + v + "/forge-" + v + "-server.jar\n"));
  auto s = create("forge");
  s.loaderVersion = "1.20.1-47.2.0";
  ASSERT_TRUE(install(s));
  // A pinned loader version is installed even though a newer one is listed. The command is `@`
  // plus the argument file's relative path.
  EXPECT_EQ(s.command, (std::vector<std::string>{"@" + lib + "1.20.1-47.2.0/win_args.txt"}));

  // An update: the old version's folder sorts first, yet the new version starts, and the old
  // libraries go.
  s.loaderVersion = "1.20.1-47.3.0";
  // "1.20.1-47.2.0" sorts before "1.20.1-47.3.0", so picking the first folder would start the old
  // version. The command must follow the version that was just installed.
  ASSERT_TRUE(install(s));
  auto saved = sm().Get(s.id).value();
  EXPECT_EQ(saved.command, (std::vector<std::string>{"@" + lib + "1.20.1-47.3.0/win_args.txt"}));
  EXPECT_EQ(saved.loaderVersion, "1.20.1-47.3.0");
  // The previous version's library folder is removed by the update.
  EXPECT_FALSE(tavro::exists(sm().Dir(s.id) / pathFromUtf8(lib + "1.20.1-47.2.0")));
  // The test expects installer-workdir.txt to hold the server folder's path, so the installer runs
  // inside that folder.
  EXPECT_EQ(readFile(sm().Dir(s.id) / "installer-workdir.txt").value(), pathToUtf8(sm().Dir(s.id)));

  // NeoForge for 1.20.1 comes from the artifact "forge" of its group.
  svc.file("/neoforgeMaven/releases/net/neoforged/forge/maven-metadata.xml",
           "<metadata><versioning><versions><version>1.20.1-47.1.106</version></versions></versioning></metadata>");
  serveWithSha1("/neoforgeMaven/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar",
                installer("libraries/net/neoforged/forge/1.20.1-47.1.106/win_args.txt\n"));
  auto neo = create("neoforge");
  ASSERT_TRUE(install(neo));
  EXPECT_EQ(neo.command, (std::vector<std::string>{"@libraries/net/neoforged/forge/1.20.1-47.1.106/win_args.txt"}));
  EXPECT_EQ(neo.loaderVersion, "1.20.1-47.1.106");
}

TEST_F(ServerInstall, DetectForgeCommandWithoutArgumentFile) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> want;  // empty: the error
  };
  // Case one is an older layout, where the versioned forge jar is started with `-jar` while the
  // installer and the vanilla jar are passed over. Case two shows that an argument file wins over
  // a jar, and the first path in sort order is used. Case three has no usable file, which gives
  // the error.
  std::vector<Case> cases = {
      {{"forge-1.12.2-14.23.5.2860-installer.jar", "forge-1.12.2-14.23.5.2860.jar", "minecraft_server.1.12.2.jar"},
       {"-jar", "forge-1.12.2-14.23.5.2860.jar"}},
      {{"libraries/b/win_args.txt", "libraries/a/win_args.txt", "forge-1.jar"}, {"@libraries/a/win_args.txt"}},
      {{"forge-1.12.2-installer.jar", "server.jar"}, {}},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    for (const auto& f : c.files) dir.write(f, "x");
    auto cmd = detectForgeServerCmd(dir.path());
    if (c.want.empty()) {
      EXPECT_EQ(cmd.error().text(), "установщик не создал файлы для запуска сервера");
    } else {
      ASSERT_TRUE(cmd.ok());
      EXPECT_EQ(*cmd, c.want);
    }
  }
}

TEST_F(ServerInstall, BedrockReinstallKeepsTheUsersFiles) {
  std::string archive = zipBytes({{"bedrock_server.exe", "new exe"},
                                  {"server.properties", "server-name=Dedicated Server\nnew-key=on\nserver-port=19132\n"},
                                  {"allowlist.json", "[]"},
                                  {"permissions.json", "[]"},
                                  {"behavior_packs/vanilla/manifest.json", "{}"}});
  // The links answer lists a Windows and a Linux build. The Windows URL is the one served, and its
  // file name carries the version that is recorded.
  svc.json("/bedrockLinks/api/v1.0/download/links",
           Json{{"result",
                 {{"links",
                   {{{"downloadType", "serverBedrockWindows"},
                     {"downloadUrl", svc.url() + "/bedrockDownloads/bin-win/bedrock-server-1.21.50.07.zip"}},
                    {{"downloadType", "serverBedrockLinux"}, {"downloadUrl", svc.url() + "/x.zip"}}}}}}}
               .dump());
  svc.file("/bedrockDownloads/bin-win/bedrock-server-1.21.50.07.zip", archive);

  auto s = create("bedrock", "");
  fs::path dir = sm().Dir(s.id);
  // The user's level-name contains a backslash and Cyrillic, so it has to survive the reinstall
  // unchanged.
  ASSERT_TRUE(writeProperties(dir / "server.properties", {{"level-name", "C:\\Мир"}}, PropMode::bedrock));
  std::string userProps = readFile(dir / "server.properties").value();
  ASSERT_TRUE(writeFileAtomic(dir / "allowlist.json", R"([{"name":"Steve"}])"));
  ASSERT_TRUE(writeFileAtomic(dir / "worlds/Мир/level.dat", "world"));
  ASSERT_TRUE(writeFileAtomic(dir / "bedrock_server.exe", "old exe"));

  ASSERT_TRUE(install(s));
  auto saved = sm().Get(s.id).value();
  EXPECT_TRUE(saved.installed);
  EXPECT_EQ(saved.loaderVersion, "1.21.50.07");
  EXPECT_EQ(saved.command, (std::vector<std::string>{"bedrock_server.exe"}));
  EXPECT_EQ(readFile(dir / "bedrock_server.exe").value(), "new exe");
  // The user's properties file is kept byte for byte, and only the key the new archive adds,
  // `new-key=on`, is appended.
  EXPECT_EQ(readFile(dir / "server.properties").value(), userProps + "new-key=on\n");
  EXPECT_EQ(readProperties(dir / "server.properties", PropMode::bedrock)["level-name"], "C:\\Мир");
  // The user's allowlist is kept, while permissions.json, which did not exist before, comes from
  // the archive.
  EXPECT_EQ(readFile(dir / "allowlist.json").value(), R"([{"name":"Steve"}])");
  EXPECT_EQ(readFile(dir / "permissions.json").value(), "[]");
  EXPECT_EQ(readFile(dir / "worlds/Мир/level.dat").value(), "world");
  EXPECT_TRUE(tavro::exists(dir / "behavior_packs/vanilla/manifest.json"));
  // Neither the unpack folder nor the downloaded zip in the cache remains after the install.
  EXPECT_FALSE(tavro::exists(sm().root() / s.id / "unpack-tmp"));
  EXPECT_FALSE(tavro::exists(t.dataDir() / "cache/bedrock-server.zip"));
  // Every request to a Bedrock address must carry the launcher's own User-Agent.
  for (const auto& r : svc.requests()) {
    if (r.path.find("bedrock") != std::string::npos) {
      EXPECT_NE(r.header("User-Agent").find("TavroLauncher"), std::string::npos);
    }
  }

  // A chosen version comes from the download site under its own name.
  svc.file("/bedrockDownloads/bedrockdedicatedserver/bin-win/bedrock-server-1.21.40.01.zip", archive);
  s.mcVersion = "1.21.40.01";
  ASSERT_TRUE(install(s));
  EXPECT_EQ(s.loaderVersion, "1.21.40.01");
}

}  // namespace
}  // namespace tavro
