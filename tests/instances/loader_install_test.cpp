// Installing mod loaders against fake meta services and Maven repositories, with a fake
// installer program run by the machine's Java.
#include "instances/loader_install.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/java_home.h"
#include "fakes/test_app.h"
#include "fakes/vanilla_fixture.h"
#include "fakes/zip_builder.h"
#include "game/versions.h"
#include "instances/instance.h"
#include "java/discovery.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"
#include "util/zip.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeService;
using testing::TestApp;
using testing::VanillaFixture;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Every test sends the app to its own fake service. The helpers serve installers with their
// digests, build zip archives, run `installLoader` and name files in the installer cache.
class LoaderInstall : public ::testing::Test {
 protected:
  void SetUp() override { t.app().endpoints = svc.endpoints(); }

  // Serves `bytes` under `path` with the digest file Maven repositories publish beside it.
  void serveInstaller(const std::string& path, const std::string& bytes) {
    svc.file(path, bytes);
    // The digest file holds the hex SHA-1, two spaces and the file's last path part, in the form
    // sha1sum writes.
    svc.file(path + ".sha1", sha1Hex(bytes) + "  " + path.substr(path.rfind('/') + 1) + "\n");
  }
  std::string zipBytes(const Entries& entries) {
    // Builds the archive at one fixed path in the data folder and returns its bytes; each call
    // reuses that path.
    return readFile(testing::makeZip(t.dataDir() / "made.zip", entries)).value();
  }
  Result<std::string> install(const std::string& loader, const std::string& mc, const std::string& version) {
    return installLoader(t.app(), ctx, nullptr, loader, mc, version);
  }
  // Where downloaded installers are cached under the data folder.
  fs::path cached(const std::string& name) { return t.dataDir() / "cache/installers" / name; }

  FakeService svc;
  TestApp t;
  Context ctx = Context::background();
};

// A version labelled "рекомендуемая" wins even when newer ones come first. Without one, the first
// stable version wins, and with none stable the first listed. The cases give 47.3.0, 21.0.9 and
// 21.1.0-beta; an empty list gives null.
TEST_F(LoaderInstall, ChoosesRecommendedThenStableThenFirst) {
  struct Case {
    std::vector<LoaderVersion> list;
    std::string want;
  };
  std::vector<Case> cases = {
      {{{"47.4.1", true, "новейшая"}, {"47.4.0", true, ""}, {"47.3.0", true, "рекомендуемая"}}, "47.3.0"},
      {{{"21.1.0-beta", false, ""}, {"21.0.9", true, ""}, {"21.0.8", true, ""}}, "21.0.9"},
      {{{"21.1.0-beta", false, ""}, {"21.0.9-beta", false, ""}}, "21.1.0-beta"},
  };
  for (const auto& c : cases) {
    const LoaderVersion* got = chooseLoaderVersion(c.list);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->version, c.want);
  }
  EXPECT_EQ(chooseLoaderVersion({}), nullptr);
}

TEST_F(LoaderInstall, ProfileWrittenUnchanged) {
  struct Case {
    std::string loader, path, id;
  };
  std::vector<Case> cases = {
      {"fabric", "/fabricMeta/v2/versions/loader/1.21.8/0.16.14/profile/json", "fabric-loader-0.16.14-1.21.8"},
      {"quilt", "/quiltMeta/v3/versions/loader/1.21.8/0.16.14/profile/json", "quilt-loader-0.16.14-1.21.8"},
  };
  for (const auto& c : cases) {
    // Odd spacing and key order: the file must be the served bytes, not a re-encoding.
    std::string body = "{ \"mainClass\":\"x.Main\",\n  \"id\" : \"" + c.id + "\", \"inheritsFrom\":\"1.21.8\"}";
    svc.json(c.path, body);
    auto id = install(c.loader, "1.21.8", "0.16.14");
    ASSERT_TRUE(id.ok()) << c.loader << ": " << id.error().text();
    // The returned id is the one read from the served profile.
    EXPECT_EQ(*id, c.id);
    // The written file must equal the served bytes exactly.
    EXPECT_EQ(readFile(versionJSONPath(t.app(), c.id).value()).value(), body);
  }
}

TEST_F(LoaderInstall, BadProfilesAndLoaders) {
  const std::string path = "/fabricMeta/v2/versions/loader/1.21.8/0.1/profile/json";
  // Text that is not JSON, a profile without "id" and one with an empty id all give the same
  // error.
  for (std::string body : {"not json", R"({"mainClass":"x.Main"})", R"({"id":""})"}) {
    svc.json(path, body);
    auto id = install("fabric", "1.21.8", "0.1");
    ASSERT_FALSE(id.ok()) << body;
    EXPECT_EQ(id.error().text(), "профиль загрузчика повреждён");
  }
  clock::setSpeed(1000);  // the retries of a failing service
  svc.json(path, "gone", 500);
  EXPECT_FALSE(install("fabric", "1.21.8", "0.1").ok());
  clock::reset();

  // An unknown loader name is refused by name.
  auto unknown = install("rift", "1.21.8", "1.0");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().text(), "неизвестный загрузчик rift");

  svc.json("/quiltMeta/v3/versions/loader/1.21.8", "[]");
  // With no version given, the loader's list is read; an empty list gives an error naming the
  // Minecraft version and the loader's title.
  auto none = install("quilt", "1.21.8", "");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(), "для Minecraft 1.21.8 нет версий Quilt");
}

// Installing a Fabric instance from scratch also fetches the vanilla 1.20.1 files it inherits
// from.
TEST_F(LoaderInstall, FabricInstanceInstallsEndToEnd) {
  clock::setSpeed(1000);
  (void)updateSettings(t.app(), [](Settings& s) { s.noSystemJava = true; });
  VanillaFixture fx;
  fx.opts.serveOptional = true;
  fx.serve(svc);
  // No version given: the first stable one is installed.
  svc.json("/fabricMeta/v2/versions/loader/1.20.1",
           R"([{"loader":{"version":"0.17.0-beta","stable":false}},{"loader":{"version":"0.16.14","stable":true}}])");
  std::string profile =
      R"({"id":"fabric-loader-0.16.14-1.20.1","inheritsFrom":"1.20.1","mainClass":"net.fabricmc.Knot","libraries":[]})";
  svc.json("/fabricMeta/v2/versions/loader/1.20.1/0.16.14/profile/json", profile);

  Instance inst = newInstance("Фабрик", "1.20.1", "fabric", "");
  ASSERT_TRUE(saveInstance(t.app(), inst).ok());
  auto st = installInstance(t.app(), ctx, nullptr, inst);
  // Reset before any assertion, so a failing check does not leave the clock sped up.
  clock::reset();
  ASSERT_TRUE(st.ok()) << st.error().text();
  auto saved = getInstance(t.app(), inst.id).value();
  EXPECT_TRUE(saved.installed);
  EXPECT_EQ(saved.versionId, "fabric-loader-0.16.14-1.20.1");
  // The beta listed first is skipped for the stable 0.16.14, and that choice is stored on the
  // instance.
  EXPECT_EQ(saved.loaderVersion, "0.16.14");
  EXPECT_EQ(readFile(versionJSONPath(t.app(), saved.versionId).value()).value(), profile);
  // The vanilla client jar was downloaded as part of the loader instance's install.
  EXPECT_TRUE(fs::exists(t.app().mcDir / "versions/1.20.1/1.20.1.jar"));
}

constexpr const char* kOldForgePath =
    "/forgeMaven/net/minecraftforge/forge/1.7.10-10.13.4.1614/forge-1.7.10-10.13.4.1614-installer.jar";
constexpr const char* kOldForgeName = "forge-1.7.10-10.13.4.1614-installer.jar";

// Builds an old-format install_profile.json. Its "install" names the library coordinate, the file
// inside the archive and the Minecraft version; "versionInfo" is the version JSON.
Json oldProfile(Json versionInfo, const std::string& filePath = "forge-universal.jar") {
  return {{"install",
           {{"path", "net.minecraftforge:forge:1.7.10-10.13.4.1614"}, {"filePath", filePath}, {"minecraft", "1.7.10"}}},
          {"versionInfo", std::move(versionInfo)}};
}

// Expects the version JSON from versionInfo, with inheritsFrom and jar set to the install's
// Minecraft version because versionInfo has neither.
TEST_F(LoaderInstall, OldForgeArchiveCarriesVersionAndLibrary) {
  Json info = {{"id", "1.7.10-Forge10.13.4.1614"}, {"mainClass", "net.minecraft.launchwrapper.Launch"}};
  serveInstaller(kOldForgePath, zipBytes({{"install_profile.json", oldProfile(info).dump()},
                                          {"forge-universal.jar", "universal bytes"}}));
  auto id = install("forge", "1.7.10", "1.7.10-10.13.4.1614");
  ASSERT_TRUE(id.ok()) << id.error().text();
  EXPECT_EQ(*id, "1.7.10-Forge10.13.4.1614");
  Json written = readJSON(versionJSONPath(t.app(), *id).value()).value();
  EXPECT_EQ(written["inheritsFrom"], "1.7.10");
  EXPECT_EQ(written["jar"], "1.7.10");
  EXPECT_EQ(written["mainClass"], "net.minecraft.launchwrapper.Launch");
  // The universal jar is unpacked to the libraries path the coordinate names: group dots become
  // folders, then name, version and "forge-<version>.jar".
  EXPECT_EQ(readFile(t.app().mcDir /
                     "libraries/net/minecraftforge/forge/1.7.10-10.13.4.1614/forge-1.7.10-10.13.4.1614.jar")
                .value(),
            "universal bytes");
  EXPECT_TRUE(fs::exists(cached(kOldForgeName)));

  // Installing again reuses the cached installer but checks it again.
  EXPECT_TRUE(install("forge", "1.7.10", "1.7.10-10.13.4.1614").ok());
  // The installer was fetched once, but its digest twice, because the cached copy is checked
  // again.
  EXPECT_EQ(svc.count(std::string("GET ") + kOldForgePath), 1u);
  EXPECT_EQ(svc.count(std::string("GET ") + kOldForgePath + ".sha1"), 2u);
}

// When versionInfo has its own inheritsFrom and jar they are kept. An empty filePath needs no
// library in the archive.
TEST_F(LoaderInstall, OldForgeKeepsItsOwnParentAndJar) {
  Json info = {{"id", "1.6.4-Forge"}, {"inheritsFrom", "1.6.4-base"}, {"jar", "1.6.4-jar"}};
  serveInstaller(kOldForgePath, zipBytes({{"install_profile.json", oldProfile(info, "").dump()}}));
  auto id = install("forge", "1.7.10", "1.7.10-10.13.4.1614");
  ASSERT_TRUE(id.ok()) << id.error().text();
  Json written = readJSON(versionJSONPath(t.app(), *id).value()).value();
  EXPECT_EQ(written["inheritsFrom"], "1.6.4-base");
  EXPECT_EQ(written["jar"], "1.6.4-jar");
}

// Loader versions and version ids, asked for or read from lists, profiles and installers,
// name files and folders: each must stay one name.
TEST_F(LoaderInstall, IdsThatAreNotSingleNamesAreRefused) {
  // A version with backslashes and ".." is refused before any request goes out.
  auto asked = install("forge", "1.7.10", "1.0\\..\\..\\evil");
  ASSERT_FALSE(asked.ok());
  EXPECT_EQ(asked.error().text(), R"(недопустимая версия загрузчика: "1.0\\..\\..\\evil")");
  EXPECT_EQ(svc.count(), 0u);

  // The same check applies to a version taken from the loader list.
  svc.json("/fabricMeta/v2/versions/loader/1.21.8", R"([{"loader":{"version":"a/../../b","stable":true}}])");
  auto listed = install("fabric", "1.21.8", "");
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().text(), R"(недопустимая версия загрузчика: "a/../../b")");

  // A profile id that climbs out of the versions folder is refused.
  svc.json("/fabricMeta/v2/versions/loader/1.21.8/0.1/profile/json", R"({"id":"../../planted"})");
  auto profile = install("fabric", "1.21.8", "0.1");
  ASSERT_FALSE(profile.ok());
  EXPECT_EQ(profile.error().text(), R"(недопустимый идентификатор версии: "../../planted")");

  // So is an id of ".." read from an old installer's versionInfo.
  serveInstaller(kOldForgePath, zipBytes({{"install_profile.json", oldProfile({{"id", ".."}}, "").dump()}}));
  auto archived = install("forge", "1.7.10", "1.7.10-10.13.4.1614");
  ASSERT_FALSE(archived.ok());
  EXPECT_EQ(archived.error().text(), R"(недопустимый идентификатор версии: "..")");

  // The loader library named by an old installer lands inside the libraries folder only.
  Json climbing = oldProfile({{"id", "f"}});
  // The coordinate "..:..:x" would place the library outside the libraries folder.
  climbing["install"]["path"] = "..:..:x";
  serveInstaller(kOldForgePath, zipBytes({{"install_profile.json", climbing.dump()}, {"forge-universal.jar", "x"}}));
  // Removes the cached installer so the newly served archive is downloaded.
  fs::remove(cached(kOldForgeName));
  auto library = install("forge", "1.7.10", "1.7.10-10.13.4.1614");
  ASSERT_FALSE(library.ok());
  EXPECT_TRUE(library.error().text().starts_with("недопустимый путь: ")) << library.error().text();
}

// Each broken archive is refused with an error starting with the prefix given; the check uses
// rfind at position 0.
TEST_F(LoaderInstall, BrokenInstallers) {
  struct Case {
    std::string name;
    std::string archive;
    std::string wantPrefix;
  };
  std::vector<Case> cases = {
      {"not a zip", "garbage", "установщик повреждён: "},
      {"no profile", zipBytes({{"other.txt", "x"}}), "установщик повреждён: "},
      {"profile not json", zipBytes({{"install_profile.json", "{"}}), "установщик повреждён: "},
      {"no id", zipBytes({{"install_profile.json", oldProfile({{"mainClass", "x"}}).dump()}}),
       "не найден id версии в установщике"},
      {"library missing", zipBytes({{"install_profile.json", oldProfile({{"id", "f"}}).dump()}}),
       "в установщике нет forge-universal.jar"},
  };
  for (const auto& c : cases) {
    serveInstaller(kOldForgePath, c.archive);
    // Removes the cached installer so each case's archive is downloaded.
    fs::remove(cached(kOldForgeName));
    auto id = install("forge", "1.7.10", "1.7.10-10.13.4.1614");
    ASSERT_FALSE(id.ok()) << c.name;
    EXPECT_EQ(id.error().text().rfind(c.wantPrefix, 0), 0u) << c.name << ": " << id.error().text();
  }
}

// "f" is the version id of `good`, so its version file must not appear after a refused install.
TEST_F(LoaderInstall, InstallerMustMatchPublishedDigest) {
  std::string good = zipBytes({{"install_profile.json", oldProfile({{"id", "f"}}, "").dump()}});
  const std::string want = std::string("контрольная сумма не совпала: ") + kOldForgeName;

  // A download that does not match what the repository publishes.
  svc.file(kOldForgePath, good);
  svc.file(std::string(kOldForgePath) + ".sha1", sha1Hex("something else"));
  auto id = install("forge", "1.7.10", "1.7.10-10.13.4.1614");
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error().text(), want);
  // A download that fails its digest is not kept in the cache and writes no version.
  EXPECT_FALSE(fs::exists(cached(kOldForgeName)));
  EXPECT_FALSE(fs::exists(versionJSONPath(t.app(), "f").value()));

  // A tampered file in the cache is not trusted either, and is not fetched over.
  serveInstaller(kOldForgePath, good);
  ASSERT_TRUE(writeFileAtomic(cached(kOldForgeName), "tampered").ok());
  // Clears the request records so the count below covers only this install.
  svc.clearRecords();
  id = install("forge", "1.7.10", "1.7.10-10.13.4.1614");
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error().text(), want);
  EXPECT_FALSE(fs::exists(cached(kOldForgeName)));
  // The cached copy fails its check, is removed and is not downloaded again in the same install.
  EXPECT_EQ(svc.count(std::string("GET ") + kOldForgePath), 0u);

  // Without a published digest nothing is read or run.
  svc.file(kOldForgePath, good);
  // A missing digest (404) fails the install before any version is written.
  svc.json(std::string(kOldForgePath) + ".sha1", "not found", 404);
  id = install("forge", "1.7.10", "1.7.10-10.13.4.1614");
  ASSERT_FALSE(id.ok());
  EXPECT_FALSE(fs::exists(versionJSONPath(t.app(), "f").value()));

  // Once the digest is there the same installer is good.
  serveInstaller(kOldForgePath, good);
  id = install("forge", "1.7.10", "1.7.10-10.13.4.1614");
  ASSERT_TRUE(id.ok()) << id.error().text();
}

// New-format installers run as programs, here the fake installer under the machine's Java.
class LoaderInstallRun : public LoaderInstall {
 protected:
  // Runs the real fake installer with the machine's Java. A runtime folder is set up in advance,
  // with its java linked to that Java and a marker file.
  void SetUp() override {
    LoaderInstall::SetUp();
    fs::path java = javaBin(testing::buildJavaHome(), true);
    (void)updateSettings(t.app(), [](Settings& s) { s.noSystemJava = true; });
    VanillaFixture fx;
    fx.serve(svc);
    // The version's runtime, already provided: the machine's Java in the managed folder.
    fs::path runtime = t.dataDir() / "runtime/java-runtime-gamma";
    fs::create_directories(runtime / "bin");
    fs::create_symlink(java, javaBin(runtime, true));
    ASSERT_TRUE(writeFileAtomic(runtime / ".tavro-ok", "17").ok());
  }

  // The fake installer's jar with the installer entries added; `behaviour` goes into
  // fake-installer.txt when not empty.
  std::string installerArchive(const std::string& id, const std::string& behaviour) {
    // Copies every entry of the fake installer's jar and adds a new-format profile with no
    // processors. It also adds a version.json with the given id and, when `behaviour` is set, the
    // fake-installer.txt entry.
    auto jar = ZipReader::open(TAVRO_FAKE_INSTALLER_JAR);
    EXPECT_TRUE(jar.ok());
    Entries entries;
    for (size_t i = 0; i < jar->names().size(); ++i) entries.emplace_back(jar->names()[i], jar->read(i).value());
    entries.emplace_back("install_profile.json", R"({"profile":"forge","minecraft":"1.20.1","processors":[]})");
    entries.emplace_back("version.json", Json{{"id", id}, {"inheritsFrom", "1.20.1"}, {"mainClass", "x.Main"}}.dump());
    if (!behaviour.empty()) entries.emplace_back("fake-installer.txt", behaviour);
    return zipBytes(entries);
  }

  static std::string installerLines(int from, int to) {
    std::string s;
    // Joins "installer line N" for N from `from` to `to` with newlines and no trailing one: 7 to
    // 20 gives fourteen lines.
    for (int i = from; i <= to; ++i) s += (s.empty() ? "" : "\n") + fmt::format("installer line {}", i);
    return s;
  }
};

// Each installer writes a version JSON with the given id that inherits from 1.20.1.
TEST_F(LoaderInstallRun, ForgeAndNeoForgeInstallers) {
  struct Case {
    std::string loader, version, path, id;
  };
  std::vector<Case> cases = {
      {"forge", "1.20.1-47.3.0", "/forgeMaven/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar",
       "1.20.1-forge-47.3.0"},
      {"neoforge", "1.20.1-47.1.106",
       "/neoforgeMaven/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar",
       "1.20.1-neoforge-47.1.106"},
  };
  for (const auto& c : cases) {
    serveInstaller(c.path, installerArchive(c.id, ""));
    auto id = install(c.loader, "1.20.1", c.version);
    ASSERT_TRUE(id.ok()) << c.loader << ": " << id.error().text();
    EXPECT_EQ(*id, c.id);
    Json written = readJSON(versionJSONPath(t.app(), c.id).value()).value();
    EXPECT_EQ(written["inheritsFrom"], "1.20.1");
    // The installer ran in the installer cache folder.
    EXPECT_EQ(pathFromUtf8(readFile(t.app().mcDir / "installer-workdir.txt").value()),
              fs::canonical(t.dataDir() / "cache/installers"));
  }

  // Created once, before the first installer ran, in the official launcher's form.
  std::string profiles = readFile(t.app().mcDir / "launcher_profiles.json").value();
  // The keys are not in alphabetical order, so this checks that the file's own key order is kept:
  // profiles, selectedProfile, clientToken.
  Json doc = Json::parse(profiles);
  ASSERT_EQ(doc.size(), 3u);
  auto key = doc.begin();
  EXPECT_EQ(key.key(), "profiles");
  EXPECT_EQ(*key, Json::object());
  EXPECT_EQ((++key).key(), "selectedProfile");
  EXPECT_EQ(*key, "");
  EXPECT_EQ((++key).key(), "clientToken");
  std::string token = *key;
  // The client token is 32 lowercase hex characters, and the file is written on one line.
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(profiles.find('\n'), std::string::npos);
}

TEST_F(LoaderInstallRun, FailedInstallersReportTheirOutput) {
  const std::string path = "/forgeMaven/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar";
  struct Case {
    std::string behaviour, want;
  };
  std::vector<Case> cases = {
      {"fail", "установщик Forge завершился с ошибкой: exit status 3\n" + installerLines(7, 20) + "\nprocessor failed"},
      {"nothing", "установщик отработал, но версия не появилась:\n" + installerLines(11, 20)},
  };
  for (const auto& c : cases) {
    // Removes the cached installer so each case's archive, with its own behaviour, is downloaded.
    fs::remove(cached("forge-1.20.1-47.3.0-installer.jar"));
    serveInstaller(path, installerArchive("1.20.1-forge-47.3.0", c.behaviour));
    auto id = install("forge", "1.20.1", "1.20.1-47.3.0");
    ASSERT_FALSE(id.ok()) << c.behaviour;
    EXPECT_EQ(id.error().text(), c.want);
    // A failed installer leaves no version JSON behind.
    EXPECT_FALSE(fs::exists(versionJSONPath(t.app(), "1.20.1-forge-47.3.0").value()));
  }
}

// With "wait" the installer never ends on its own; cancelling must stop it and return a canceled
// error.
TEST_F(LoaderInstallRun, CancellingStopsTheInstaller) {
  const std::string path = "/forgeMaven/net/minecraftforge/forge/1.20.1-47.3.0/forge-1.20.1-47.3.0-installer.jar";
  serveInstaller(path, installerArchive("1.20.1-forge-47.3.0", "wait"));
  Context run = ctx.withCancel();
  // Cancels once installer-workdir.txt appears, the sign that the installer has started, or after
  // 2000 × 5 ms.
  std::thread canceller([&] {
    for (int i = 0; i < 2000 && !fs::exists(t.app().mcDir / "installer-workdir.txt"); ++i)
      std::this_thread::sleep_for(5ms);
    run.cancel();
  });
  auto started = std::chrono::steady_clock::now();
  auto id = installLoader(t.app(), run, nullptr, "forge", "1.20.1", "1.20.1-47.3.0");
  // Joins before any assertion so the thread never outlives the test's locals.
  canceller.join();
  ASSERT_FALSE(id.ok());
  EXPECT_TRUE(id.error().isCanceled()) << id.error().text();
  // The whole install, cancel included, must return well within 20 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

}  // namespace
}  // namespace tavro
