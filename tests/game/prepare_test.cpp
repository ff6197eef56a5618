// Preparing versions and installing instances against the fake Mojang services.
#include "game/module.h"
#include "game/prepare.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/test_app.h"
#include "fakes/vanilla_fixture.h"
#include "instances/instance.h"
#include "java/discovery.h"
#include "util/files.h"
#include "util/ids.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::FakeService;
using testing::TestApp;
using testing::VanillaFixture;

// Each test serves its own VanillaFixture on svc, then prepares versions into the test app's
// Minecraft folder and the game folder.
class Prepare : public ::testing::Test {
 protected:
  void SetUp() override {
    // Speeds up the program's clock. TearDown resets it, so other tests see the normal clock.
    clock::setSpeed(1000);
    // Points every service address at the fake before any request is made.
    t.app().endpoints = svc.endpoints();
    (void)updateSettings(t.app(), [](Settings& s) { s.noSystemJava = true; });
  }
  void TearDown() override { clock::reset(); }

  // Wraps prepareVersion with a background context, a null third argument and the fixture's game
  // folder. Tests vary checkHash and the Java path; an empty path lets prepare provide Java
  // itself.
  Result<Prepared> prepare(const std::string& id, bool checkHash = true, const std::string& java = "") {
    return prepareVersion(t.app(), ctx, nullptr, id, game, checkHash, java);
  }
  // In the system's own separators, as the program joins them.
  fs::path mc(const std::string& rel) { return (t.app().mcDir / pathFromUtf8(rel)).make_preferred(); }
  std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // A loader-style child of the vanilla version, written where loader installers put it.
  void writeChild(const std::string& id, const std::string& extra) {
    // The child inherits from 1.20.1 and overrides mainClass. extra is spliced in before the
    // closing brace, so it must start with a comma.
    std::string text = R"({"id":")" + id + R"(","inheritsFrom":"1.20.1","mainClass":"loader.Main")" + extra + "}";
    ASSERT_TRUE(writeFileAtomic(mc("versions/" + id + "/" + id + ".json"), text).ok());
  }

  FakeService svc;
  TestApp t;
  Context ctx = Context::background();
  fs::path game = t.dataDir() / "game";
};

TEST_F(Prepare, VanillaInstanceInstallsCompletely) {
  VanillaFixture fx;
  fx.opts.serveOptional = true;  // a missing optional library would be asked for again
  fx.serve(svc);
  // Creating an instance starts an install task. The loop waits up to 5000 × 2 ms, about 10
  // seconds, for it to stop running.
  auto made = Json::parse(t.call("POST", "/api/instances", R"({"mcVersion":"1.20.1"})").body);
  auto task = t.app().tasks.Get(made["taskId"].get<std::string>());
  ASSERT_NE(task, nullptr);
  for (int i = 0; i < 5000 && task->view().status == "running"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(task->view().status, "done") << task->view().error;
  auto inst = getInstance(t.app(), made["instance"]["id"]).value();
  EXPECT_TRUE(inst.installed);
  EXPECT_EQ(inst.versionId, "1.20.1");

  // The install is checked by its results on disk: jar bytes, version file, both libraries, each
  // asset under objects/<first two hash digits>/<hash>, the index named by its id, the logging
  // config and the runtime's java.
  EXPECT_EQ(readAll(mc("versions/1.20.1/1.20.1.jar")), fx.opts.clientJar);
  EXPECT_TRUE(fs::exists(mc("versions/1.20.1/1.20.1.json")));
  EXPECT_TRUE(fs::exists(mc("libraries/" + fx.libraryPath)));
  EXPECT_TRUE(fs::exists(mc("libraries/" + fx.nativePath)));
  for (const auto& [name, content] : fx.assets) {
    std::string hash = sha1Hex(content);
    EXPECT_EQ(readAll(mc("assets/objects/" + hash.substr(0, 2) + "/" + hash)), content) << name;
  }
  EXPECT_TRUE(fs::exists(mc("assets/indexes/5.json")));
  EXPECT_TRUE(fs::exists(mc("assets/log_configs/client-1.12.xml")));
  fs::path java = t.dataDir() / "runtime" / "java-runtime-gamma" / "bin" / javaExeName();
  ASSERT_TRUE(fs::exists(java));
  // The downloaded java must be executable by its owner.
  EXPECT_NE(fs::status(java).permissions() & fs::perms::owner_exec, fs::perms::none);

  // Repair verifies by hash: a library damaged in place (same size) is fetched again.
  std::string lib = readAll(mc("libraries/" + fx.libraryPath));
  // Same size but different bytes, so only a hash check can notice the damage.
  std::string damaged(lib.size(), 'x');
  std::ofstream(mc("libraries/" + fx.libraryPath), std::ios::binary) << damaged;
  // Clears earlier requests so the count below covers only the repair.
  svc.clearRecords();
  auto repair = Json::parse(t.call("POST", "/api/instances/" + inst.id + "/repair").body);
  auto rt = t.app().tasks.Get(repair["taskId"].get<std::string>());
  for (int i = 0; i < 5000 && rt->view().status == "running"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(rt->view().status, "done") << rt->view().error;
  // Exactly one request for the library shows that repair fetched the damaged file again, and the
  // content is restored.
  EXPECT_EQ(svc.count("GET " + fx.libraryUrlPath()), 1u);
  EXPECT_EQ(readAll(mc("libraries/" + fx.libraryPath)), lib);

  // A launch-style prepare of the installed version makes no request at all.
  svc.clearRecords();
  // With checkHash false and every file present, the prepare reads only local files, which the
  // zero request count confirms.
  auto p = prepareVersion(t.app(), ctx, nullptr, "1.20.1", instanceGameDir(t.app(), inst), false, "");
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_EQ(svc.count(), 0u);
  // The client jar comes last on the classpath.
  EXPECT_EQ(p->Classpath.back(), pathToUtf8(mc("versions/1.20.1/1.20.1.jar")));
  // One entry, since the fixture lists a single native library.
  ASSERT_EQ(p->Natives.size(), 1u);
  EXPECT_EQ(p->AssetIndex, "5");
  EXPECT_EQ(p->GameAssets, pathToUtf8(mc("assets")));
  EXPECT_EQ(p->LoggingArg, "-Dlog4j.configurationFile=" + pathToUtf8(mc("assets/log_configs/client-1.12.xml")));
  EXPECT_EQ(p->JavaHome, pathToUtf8(t.dataDir() / "runtime" / "java-runtime-gamma"));
}

TEST_F(Prepare, LoaderVersionGetsItsOwnJarCopy) {
  VanillaFixture fx;
  fx.serve(svc);
  writeChild("fabric-loader-0.16-1.20.1", "");
  // The child names no jar, so prepare copies the parent's client jar under the child's id.
  auto p = prepare("fabric-loader-0.16-1.20.1");
  ASSERT_TRUE(p.ok()) << p.error().text();
  fs::path copy = mc("versions/fabric-loader-0.16-1.20.1/fabric-loader-0.16-1.20.1.jar");
  EXPECT_EQ(p->Classpath.back(), pathToUtf8(copy));
  EXPECT_EQ(readAll(copy), fx.opts.clientJar);
  EXPECT_EQ(p->V.mainClass, "loader.Main");

  // A version that names its jar uses that jar directly, without a copy.
  writeChild("named", R"(,"jar":"1.20.1")");
  // Naming jar 1.20.1 puts the parent's jar itself on the classpath.
  p = prepare("named");
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_EQ(p->Classpath.back(), pathToUtf8(mc("versions/1.20.1/1.20.1.jar")));
  EXPECT_FALSE(fs::exists(mc("versions/named/named.jar")));
}

TEST_F(Prepare, MissingLibraries) {
  VanillaFixture fx;
  fx.opts.serveOptional = true;
  fx.serve(svc);
  auto p = prepare("1.20.1");
  ASSERT_TRUE(p.ok()) << p.error().text();
  std::string optional = pathToUtf8(mc("libraries/" + fx.optionalPath));
  EXPECT_NE(std::find(p->Classpath.begin(), p->Classpath.end(), optional), p->Classpath.end());

  // Without its download the optional library is left out; a required one stops the prepare.
  svc.answer("GET /mojangLibraries/" + fx.optionalPath, {404, "gone"});
  // Deleted so this prepare must download it again and meets the 404.
  fs::remove(pathFromUtf8(optional));
  p = prepare("1.20.1");
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_EQ(std::find(p->Classpath.begin(), p->Classpath.end(), optional), p->Classpath.end());

  // The library has no registered answer, so it cannot be downloaded, and its name must appear in
  // the error.
  writeChild("needs-lib", R"(,"libraries":[{"name":"com.example:gone:1.0"}])");
  p = prepare("needs-lib", false);
  ASSERT_FALSE(p.ok());
  EXPECT_NE(p.error().text().find("gone"), std::string::npos) << p.error().text();
}

TEST_F(Prepare, NamedAssetCopies) {
  struct Case {
    const char* flag;
    bool inGameFolder;
  } cases[] = {{"virtual", false}, {"map_to_resources", true}};
  for (const auto& c : cases) {
    // Each case gets its own service, an emptied Minecraft folder and a cleared manifest, so
    // nothing from the previous case is reused.
    FakeService own;
    t.app().endpoints = own.endpoints();
    fs::remove_all(t.app().mcDir);
    t.app().module<game::GameModule>().manifest.clear();
    VanillaFixture fx;
    fx.opts.assetFlag = c.flag;
    fx.serve(own);
    auto p = prepare("1.20.1");
    ASSERT_TRUE(p.ok()) << c.flag << ": " << p.error().text();
    // virtual copies named assets under assets/virtual/<index id>, while map_to_resources copies
    // them into the game folder's resources.
    fs::path target = c.inGameFolder ? game / "resources" : mc("assets/virtual/5");
    EXPECT_EQ(p->GameAssets, pathToUtf8(target)) << c.flag;
    EXPECT_EQ(readAll(target / "icons/icon_16x16.png"), "icon") << c.flag;
    EXPECT_FALSE(fs::exists(target.parent_path() / "escape.txt")) << c.flag;  // climbing names are skipped
  }
}

// Index ids, object hashes and jar ids come from downloaded files and name files and
// folders: each must stay one name, or a file outside its folder would be written.
TEST_F(Prepare, IdsFromDownloadedFilesStayInTheirFolders) {
  VanillaFixture fx;
  fx.serve(svc);
  // Three extra indexes: an empty one, one whose object hash climbs folders, and one whose hash
  // only starts with two dots.
  svc.json("/idx/empty.json", R"({"objects":{}})");
  svc.json("/idx/climb.json", R"({"objects":{"x":{"hash":"../../../../escape","size":1}}})");
  svc.json("/idx/prefix.json", R"({"objects":{"x":{"hash":"..abc","size":1}}})");
  // Builds an assetIndex field with the id under test, pointing at one of those files on the fake.
  auto index = [&](const char* id, const char* file) {
    return fmt::format(R"(,"assetIndex":{{"id":"{}","url":"{}/idx/{}"}})", id, svc.url(), file);
  };
  // Each case expects exact error text. Bad index ids are rejected as such, bad object hashes are
  // reported inside a damaged-index message, and an absolute jar is reported as a bad version id.
  struct Case {
    std::string id, extra, want;
  } cases[] = {
      {"nested-index", index("a/b", "empty.json"), R"(недопустимый идентификатор: "a/b")"},
      {"dots-index", index("..", "empty.json"), R"(недопустимый идентификатор: "..")"},
      {"climbing-object", index("climb", "climb.json"),
       R"(индекс ресурсов повреждён: недопустимый идентификатор: "../../../../escape")"},
      {"climbing-prefix", index("prefix", "prefix.json"), R"(индекс ресурсов повреждён: недопустимый идентификатор: "..abc")"},
      {"absolute-jar", R"(,"jar":"/abs/x")", R"(недопустимый идентификатор версии: "/abs/x")"},
  };
  for (const auto& c : cases) {
    writeChild(c.id, c.extra);
    auto p = prepare(c.id);
    ASSERT_FALSE(p.ok()) << c.id;
    EXPECT_EQ(p.error().text(), c.want) << c.id;
  }
  // The nested id a/b created no folder under indexes.
  EXPECT_FALSE(fs::exists(mc("assets/indexes/a")));
}

TEST_F(Prepare, JavaChoice) {
  VanillaFixture fx;
  // Without javaVersion in the version file, the runtime choice below falls to the legacy runtime.
  fx.opts.javaVersion = false;
  fx.serve(svc);
  // An own Java path skips providing Java entirely.
  auto own = prepare("1.20.1", true, "/opt/my-java");
  ASSERT_TRUE(own.ok()) << own.error().text();
  EXPECT_EQ(own->JavaHome, "/opt/my-java");
  // Giving a Java path creates no runtime folder at all.
  EXPECT_FALSE(fs::exists(t.dataDir() / "runtime"));
  // No javaVersion: the legacy runtime.
  auto legacy = prepare("1.20.1");
  ASSERT_TRUE(legacy.ok()) << legacy.error().text();
  // A version file without javaVersion gets the runtime named jre-legacy.
  EXPECT_EQ(legacy->JavaHome, pathToUtf8(t.dataDir() / "runtime" / "jre-legacy"));
}

}  // namespace
}  // namespace tavro
