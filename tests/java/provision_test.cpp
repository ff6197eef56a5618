// Providing Java end to end against the fake web service: Mojang runtimes, Temurin archives
// verified by SHA-256, the order of preference and the combined failure.
#include "java/provision.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "app/app.h"
#include "core/clock.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "fakes/gate.h"
#include "fakes/temp_dir.h"
#include "java/discovery.h"
#include "java/java_fixtures.h"
#include "platform/process.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/ids.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::FakeAnswer;
using testing::FakeService;
using testing::RecordedRequest;
using testing::TarEntry;
using testing::TempDir;

// Path where the fake service answers the runtime list. Tests count requests to it to see how
// often the list is fetched, and the mirror test builds its failing path from the same suffix.
constexpr const char* kListPath =
    "/mojangRuntime/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// One file of a fake runtime: its path relative to the Java home, its bytes, and whether its
// manifest entry says executable. fileEntry computes the entry's sha1 and size from content.
struct RuntimeFile {
  std::string rel;
  std::string content;
  bool executable = false;
};

// The script stored as a fake home's bin/java; comparing a file against it shows which version was
// written there.
std::string fakeJava(const std::string& version) {
  return testing::fakeJavaScript(testing::javaBanner(version));
}

// A fake web service, a temporary folder holding the App's data, a task whose progress message is
// checked, and a gate that can hold one request while other calls run.
class ProvisionTest : public ::testing::Test {
 protected:
  // The clock runs 1000 times faster so timed waits in the code pass quickly. Endpoints point at
  // the fake service, and noSystemJava keeps Java found on the test machine from answering instead
  // of a download (see SystemJavaUsedUnlessTurnedOff).
  void SetUp() override {
    clock::setSpeed(1000);
    app.endpoints = svc.endpoints();
    app.settings.noSystemJava = true;
  }
  // Puts the clock back so the sped-up speed does not carry into other tests.
  void TearDown() override { clock::reset(); }

  // Serves a runtime list for this system naming `components` (name → version), each with
  // a manifest of `files`; a directory entry, a link and an escaping path come along.
  void serveMojang(const std::vector<std::pair<std::string, std::string>>& components,
                   const std::vector<RuntimeFile>& files, bool serveFiles = true) {
    // Keyed by component name; each value is a one-element array holding the manifest link and the
    // version name that ends up in the marker file.
    Json platform = Json::object();
    for (const auto& [name, version] : components) {
      platform[name] =
          Json::array({{{"manifest", {{"sha1", "0000"}, {"url", svc.url() + "/manifests/" + name + ".json"}}},
                        {"version", {{"name", version}, {"released", "2023-01-01"}}}}});
      // Three fixed entries that must not become ordinary files: the first test expects bin only
      // as a folder, no LICENSE link and no request for the escaping ../escape.
      Json manifest = {{"files",
                        {{"bin", {{"type", "directory"}}},
                         {"legal/java.base/LICENSE", {{"type", "link"}, {"target", "../../LICENSE"}}},
                         {"../escape", fileEntry({"escape", "x"})}}}};
      // Files are keyed by relative path, so a RuntimeFile with the same path as a fixed entry
      // replaces it.
      for (const RuntimeFile& f : files) manifest["files"][f.rel] = fileEntry(f);
      svc.json("/manifests/" + name + ".json", manifest.dump());
    }
    // The list has this system's key from mojangPlatformKey() and a "mac-os" key with an empty
    // gamma list, so the code must pick its own platform. The body is kept in listBody because
    // holdFirstListRequest answers with it.
    listBody = Json{{std::string(mojangPlatformKey()), platform}, {"mac-os", {{"java-runtime-gamma", Json::array()}}}}
                   .dump();
    svc.json(kListPath, listBody);
    // With serveFiles false the manifests still name the files, but the service does not serve
    // them.
    if (serveFiles)
      for (const RuntimeFile& f : files) svc.file("/files/" + f.rel, f.content);
  }
  // Only the raw download has the right sha1 and size. The lzma one points at an unserved path
  // with values that do not match, and the first test checks that /lzma/ is never requested.
  Json fileEntry(const RuntimeFile& f) {
    return {{"type", "file"},
            {"executable", f.executable},
            {"downloads",
             {{"raw",
               {{"url", svc.url() + "/files/" + f.rel},
                {"sha1", sha1Hex(f.content)},
                {"size", f.content.size()}}},
              {"lzma", {{"url", svc.url() + "/lzma/" + f.rel}, {"sha1", "00"}, {"size", 1}}}}}};
  }
  // Three regular files, so a finished install reports "3 из 3". bin/java is the only executable.
  std::vector<RuntimeFile> gammaFiles() {
    return {{"bin/java", fakeJava("17.0.8"), true},
            {"lib/modules", "modules data"},
            {"release", "JAVA_VERSION=\"17.0.8\"\n"}};
  }

  // Answers the Adoptium assets query for `major` with one package per image, whose
  // checksum is that of `archive` unless `badChecksum`.
  void serveTemurin(int major, const std::string& archive, bool badChecksum = false) {
    // Every asset answer links to this one path, so the JRE and the JDK packages are the same
    // bytes. The checksum test counts two downloads of it.
    svc.file("/dl/temurin.tar.gz", archive);
    // The SHA-256 of other bytes, so the downloaded archive can never match its published
    // checksum.
    std::string checksum = badChecksum ? sha256Hex("something else") : sha256Hex(archive);
    // Echoes the request's architecture, image_type and os back in the asset, so the answer fits
    // whatever the code asks for. The fallback test checks these query values itself.
    svc.handle("GET /adoptium/v3/assets/latest/" + std::to_string(major) + "/hotspot",
               [=, this](const RecordedRequest& r) {
                 Json asset = {{"binary",
                                {{"architecture", r.queryValue("architecture")},
                                 {"image_type", r.queryValue("image_type")},
                                 {"os", r.queryValue("os")},
                                 {"package",
                                  {{"checksum", checksum},
                                   {"link", svc.url() + "/dl/temurin.tar.gz"},
                                   {"name", "OpenJDK.tar.gz"}}}}},
                               {"release_name", "jdk-" + std::to_string(major) + ".0.9+9"}};
                 // A JSON array with the one asset, answered with status 200.
                 return FakeAnswer{200, Json::array({asset}).dump()};
               });
  }
  // A Temurin archive: the Java home under a top-level folder, as published.
  std::string temurinArchive(const std::string& version) {
    // The archive is built in a temporary file at the top of the folder and deleted once read, so
    // only the bytes remain.
    fs::path tmp = dir / "build.tar.gz";
    // For "17.0.9" this gives "jdk-17.0.9+9-jre/", the top-level folder the unpacked Java home
    // sits in.
    std::string top = "jdk-" + version + "+9-jre/";
    // A folder, a notice, an executable java, a modules file, and a symbolic link legal/LICENSE →
    // ../NOTICE that stays inside the top folder. The fallback test reads "notice" through that
    // link.
    testing::writeTarGz(tmp, {{top, "", 0755, '5'},
                              {top + "NOTICE", "notice"},
                              {top + "bin/java", fakeJava(version), 0755},
                              {top + "lib/modules", "modules"},
                              {top + "legal/LICENSE", "", 0777, '2', "../NOTICE"}});
    std::string bytes = readFile(tmp).value();
    fs::remove(tmp);
    return bytes;
  }

  // What the home's java prints for -version, run at real speed: the fixture's fast clock
  // would cut it off after a few milliseconds.
  std::string versionBanner(const fs::path& home) {
    // Switched back to 1000 afterwards to match SetUp for the rest of the test.
    clock::setSpeed(1);
    auto run =
        platform::runCapture(ctx, {pathToUtf8(javaBin(home, true)), "-version"}, std::chrono::seconds(10));
    clock::setSpeed(1000);
    // A failed run or a non-zero exit becomes text, so an EXPECT_EQ against the banner shows the
    // reason in its failure message.
    if (!run) return run.error().text();
    return run->exitCode == 0 ? run->output : "exit code " + std::to_string(run->exitCode);
  }

  // Where the code is expected to put the runtime called name, under runtime/ in the App's folder.
  fs::path runtime(const std::string& name) { return dir / "runtime" / name; }
  // Writes an executable java and a .tavro-ok marker holding marker. The tests use the version for
  // Mojang runtimes and "temurin" for Temurin ones; a home without the marker counts as
  // unfinished.
  void installFake(const std::string& name, const std::string& version, const std::string& marker) {
    testing::writeExecutable(runtime(name) / "bin/java", fakeJava(version));
    dir.write("runtime/" + name + "/.tavro-ok", marker);
  }
  // File names in sorted order, so the result compares equal to a fixed vector.
  std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : dirEntriesSorted(folder)) out.push_back(pathToUtf8(e.path().filename()));
    return out;
  }

  // Holds the first request for the runtime list at `gate`; later ones are answered at once.
  void holdFirstListRequest() {
    // Shared between copies of the handler. exchange lets only the first request pass the gate;
    // later ones skip it.
    auto first = std::make_shared<std::atomic<bool>>(true);
    // Replaces the list handler that serveMojang registered, so serveMojang must run first to fill
    // listBody.
    svc.handle(std::string("GET ") + kListPath, [this, first](const RecordedRequest&) {
      if (first->exchange(false)) gate.pass();
      return FakeAnswer{200, listBody};
    });
  }

  Context ctx = Context::background();
  TempDir dir;
  // Declared after dir because members are initialised in declaration order and the App is built
  // from dir.path(). Paths such as runtime/ and cache/ in the tests are relative to it.
  App app{dir.path()};
  FakeService svc;
  // Its view().message holds the latest progress text, which several tests compare exactly.
  Task task{"t", "title", Context::background()};
  std::string listBody;
  testing::Gate gate;  // opened when it goes, before the service waits for its handlers
};

// A Mojang install from scratch: the marker holds the version and has mode 0644, only the file
// marked executable gets an exec bit, the link and the escaping entry are skipped, and lzma is
// never fetched.
TEST_F(ProvisionTest, MojangRuntimeDownloadedWithMarkerAndRunnableJava) {
  serveMojang({{"java-runtime-gamma", "17.0.8"}}, gammaFiles());
  auto home = ensureJava(app, ctx, &task, "java-runtime-gamma", 17);
  ASSERT_TRUE(home.ok()) << home.error().text();
  EXPECT_EQ(*home, runtime("java-runtime-gamma"));

  EXPECT_EQ(readFile(*home / ".tavro-ok").value(), "17.0.8");
  EXPECT_EQ(fs::status(*home / ".tavro-ok").permissions() & fs::perms::mask, fs::perms(0644));
  EXPECT_EQ(readFile(*home / "lib/modules").value(), "modules data");
  EXPECT_EQ(fs::status(*home / "lib/modules").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_TRUE(fs::is_directory(*home / "bin"));
  EXPECT_FALSE(tavro::exists(*home / "legal/java.base/LICENSE"));
  EXPECT_FALSE(tavro::exists(dir / "runtime/escape"));
  EXPECT_EQ(svc.count("GET /files/escape"), 0u);
  EXPECT_EQ(svc.count("GET /lzma/bin/java"), 0u);
  // Counts only the three regular files; the directory, link and escaping entries are not among
  // them.
  EXPECT_EQ(task.view().message, "Java 17: 3 из 3");

  // The java it returns runs: it was made executable.
  EXPECT_EQ(versionBanner(*home), testing::javaBanner("17.0.8") + "\n");

  // Installed now: no request at all the next time.
  svc.clearRecords();
  // The records were cleared, so a count of zero shows the marked runtime was found without asking
  // the service.
  EXPECT_EQ(ensureJava(app, ctx, &task, "java-runtime-gamma", 17).value(), *home);
  EXPECT_EQ(svc.count(), 0u);
}

// The first mirror's path is not served, so the list must come from the second. Each mirror is
// asked exactly once.
TEST_F(ProvisionTest, SecondMirrorServesWhenTheFirstFails) {
  serveMojang({{"java-runtime-gamma", "17.0.8"}}, gammaFiles());
  app.endpoints.mojangRuntime = {svc.url() + "/down", svc.url() + "/mojangRuntime"};
  ASSERT_TRUE(installMojangJava(app, ctx, &task, "java-runtime-gamma", 17).ok());
  EXPECT_EQ(svc.count("GET /down/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json"),
            1u);
  EXPECT_EQ(svc.count(std::string("GET ") + kListPath), 1u);
}

// Alpha, beta and major 16 are all answered by the gamma home. The list is fetched once across the
// three calls, and no alpha folder is created.
TEST_F(ProvisionTest, AlphaAndSixteenAreServedByGamma) {
  serveMojang({{"java-runtime-gamma", "17.0.8"}}, gammaFiles());
  struct Case {
    std::string component;
    int major;
  } cases[] = {{"java-runtime-alpha", 16}, {"java-runtime-alpha", 17}, {"java-runtime-beta", 16}};
  for (const auto& c : cases) {
    auto home = ensureJava(app, ctx, &task, c.component, c.major);
    ASSERT_TRUE(home.ok()) << c.component << ": " << home.error().text();
    EXPECT_EQ(*home, runtime("java-runtime-gamma")) << c.component;
  }
  EXPECT_EQ(svc.count(std::string("GET ") + kListPath), 1u);
  EXPECT_FALSE(tavro::exists(runtime("java-runtime-alpha")));
}

// delta is not in the list, so the code must take epsilon, the component of the same major 21, and
// not jre-legacy.
TEST_F(ProvisionTest, MissingComponentFallsBackToOneOfTheSameMajor) {
  serveMojang({{"jre-legacy", "8u51"}, {"java-runtime-epsilon", "21.0.3"}},
              {{"bin/java", fakeJava("21.0.3"), true}});
  auto home = ensureJava(app, ctx, &task, "java-runtime-delta", 21);
  ASSERT_TRUE(home.ok()) << home.error().text();
  EXPECT_EQ(*home, runtime("java-runtime-epsilon"));
  EXPECT_EQ(readFile(*home / ".tavro-ok").value(), "21.0.3");
}

// The manifest here lacks bin/java, so even a full download has no java to run.
TEST_F(ProvisionTest, MojangFailures) {
  serveMojang({{"java-runtime-gamma", "17.0.8"}}, {{"lib/modules", "no java here"}});
  struct Case {
    std::vector<std::string> mirrors;
    std::string component;
    int major;
    std::string error;  // exact, or a prefix when it ends in ": "
  } cases[] = {
      {{svc.url() + "/down1", svc.url() + "/down2"}, "java-runtime-gamma", 17, "список Java недоступен: "},
      {{svc.url() + "/mojangRuntime"},
       "java-runtime-zeta",
       25,
       "Java 25 (java-runtime-zeta) недоступна для этой системы — укажите путь к Java в настройках"},
      {{svc.url() + "/mojangRuntime"},
       "java-runtime-gamma",
       17,
       "Java скачалась, но исполняемый файл не найден"},
  };
  for (const auto& c : cases) {
    app.endpoints.mojangRuntime = c.mirrors;
    auto home = installMojangJava(app, ctx, &task, c.component, c.major);
    ASSERT_FALSE(home.ok()) << c.error;
    // Compared as a prefix because the rest of the message comes from the failed requests.
    if (c.error.ends_with(": "))
      EXPECT_TRUE(home.error().text().starts_with(c.error)) << home.error().text();
    else
      EXPECT_EQ(home.error().text(), c.error);
  }
  // No marker is left after the failures, so a later call will not treat the partial download as
  // installed.
  EXPECT_FALSE(tavro::exists(runtime("java-runtime-gamma") / ".tavro-ok"));
}

TEST_F(ProvisionTest, SystemJavaUsedUnlessTurnedOff) {
  testing::EnvGuard env;
  // EnvGuard puts JAVA_HOME back when the test ends. The fake home also has a release file naming
  // 17.0.2.
  env.set("JAVA_HOME", pathToUtf8(testing::makeFakeJava(dir / "system-jdk", "17.0.2", true)));
  (void)findInstalledJavas(app, true);
  serveMojang({{"java-runtime-gamma", "17.0.8"}}, gammaFiles());

  app.settings.noSystemJava = false;
  // With the setting off, the home chooseJava picks for 17 is returned, with its own progress
  // message and no request to the service.
  auto system = ensureJava(app, ctx, &task, "java-runtime-gamma", 17);
  ASSERT_TRUE(system.ok()) << system.error().text();
  EXPECT_EQ(*system, chooseJava(findInstalledJavas(app, false), 17));
  EXPECT_EQ(task.view().message, "Использую Java, найденную на компьютере: " + system->string());
  EXPECT_EQ(svc.count(), 0u);

  app.settings.noSystemJava = true;
  // Turned on again, the same call downloads the gamma runtime instead.
  EXPECT_EQ(ensureJava(app, ctx, &task, "java-runtime-gamma", 17).value(), runtime("java-runtime-gamma"));
  EXPECT_GT(svc.count(), 0u);
}

// Installed Temurin homes serve an older major without any request: 21 is returned over 25, and
// the temurin-17 folder without a marker is passed over.
TEST_F(ProvisionTest, InstalledTemurinServesAnOlderMajorWithoutRequests) {
  installFake("temurin-21", "21.0.5", "temurin");
  installFake("temurin-25", "25.0.1", "temurin");
  testing::writeExecutable(runtime("temurin-17") / "bin/java", fakeJava("17.0.1"));  // no marker: unfinished
  auto home = ensureJava(app, ctx, &task, "java-runtime-gamma", 17);
  ASSERT_TRUE(home.ok()) << home.error().text();
  EXPECT_EQ(*home, runtime("temurin-21"));
  EXPECT_EQ(svc.count(), 0u);
}

// The list has only delta (21), so Mojang has nothing for 17 and the Temurin fallback must fetch,
// check and unpack the archive.
TEST_F(ProvisionTest, TemurinFallbackUnpacksTheVerifiedArchive) {
  serveMojang({{"java-runtime-delta", "21.0.3"}}, {});
  serveTemurin(17, temurinArchive("17.0.9"));
  auto home = ensureJava(app, ctx, &task, "java-runtime-gamma", 17);
  ASSERT_TRUE(home.ok()) << home.error().text();
  EXPECT_EQ(*home, runtime("temurin-17"));
  EXPECT_EQ(readFile(*home / ".tavro-ok").value(), "temurin");
  EXPECT_EQ(readFile(*home / "lib/modules").value(), "modules");
  EXPECT_EQ(readFile(*home / "legal/LICENSE").value(), "notice");
  EXPECT_EQ(versionBanner(*home), testing::javaBanner("17.0.9") + "\n");
  // The latest progress text is the Temurin download message, with its fixed size estimate.
  EXPECT_EQ(task.view().message, "Скачиваю Java 17 (Eclipse Temurin, ~50 МБ)");

  auto asked = svc.requests();
  auto assets = std::find_if(asked.begin(), asked.end(), [](const RecordedRequest& r) {
    return r.path == "/adoptium/v3/assets/latest/17/hotspot";
  });
  ASSERT_NE(assets, asked.end());
  EXPECT_EQ(assets->queryValue("architecture"), "x64");
  EXPECT_EQ(assets->queryValue("image_type"), "jre");
  EXPECT_EQ(assets->queryValue("os"), "linux");
  EXPECT_EQ(assets->queryValue("vendor"), "eclipse");
  // The archive and the unpacking folder are gone; only the runtime stays.
  EXPECT_EQ(leftovers(dir / "cache"), std::vector<std::string>{});
  EXPECT_EQ(leftovers(dir / "runtime"), std::vector<std::string>{"temurin-17"});

  // Found again next time without a request.
  svc.clearRecords();
  EXPECT_EQ(ensureJava(app, ctx, &task, "java-runtime-gamma", 17).value(), *home);
  EXPECT_EQ(svc.count(), 0u);
}

// Mojang has no zeta and nothing of major 25, and every Temurin package fails its SHA-256 check.
// The error lists each source's reason, and nothing is left in cache or runtime.
TEST_F(ProvisionTest, ChecksumMismatchUnpacksNothing) {
  serveMojang({{"java-runtime-gamma", "17.0.8"}}, {});
  serveTemurin(25, temurinArchive("25.0.1"), true);
  auto home = ensureJava(app, ctx, &task, "java-runtime-zeta", 25);
  ASSERT_FALSE(home.ok());
  EXPECT_EQ(
      home.error().text(),
      "не удалось скачать Java 25.\n"
      "Mojang: Java 25 (java-runtime-zeta) недоступна для этой системы — укажите путь к Java в настройках\n"
      "Eclipse Temurin: контрольная сумма не совпала: temurin-25-x64-jdk.tar.gz\n"
      "Можно установить Java 25 вручную и указать путь в Настройках");
  EXPECT_EQ(svc.count("GET /dl/temurin.tar.gz"), 2u);  // the JRE, then the JDK
  EXPECT_EQ(leftovers(dir / "cache"), std::vector<std::string>{});
  EXPECT_FALSE(tavro::exists(runtime("temurin-25")));
  EXPECT_EQ(leftovers(dir / "runtime"), std::vector<std::string>{});
}

// The assets path has no handler here, so every query fails. For 11 the code goes on to 17, 21 and
// 25, asking twice for each: eight requests in all.
TEST_F(ProvisionTest, NoTemurinBuildTriesEveryNewerRelease) {
  auto home = installTemurin(app, ctx, &task, 11);
  ASSERT_FALSE(home.ok());
  for (const char* major : {"11", "17", "21", "25"})
    EXPECT_EQ(svc.count(std::string("GET /adoptium/v3/assets/latest/") + major + "/hotspot"), 2u) << major;
  EXPECT_EQ(svc.count(), 8u);

  svc.clearRecords();
  // An empty array means no build for 8. Only major 8 is asked, twice.
  svc.json("/adoptium/v3/assets/latest/8/hotspot", "[]");
  auto legacy = installTemurin(app, ctx, &task, 8);
  ASSERT_FALSE(legacy.ok());
  EXPECT_EQ(legacy.error().text(), "нет сборки для этой системы");
  EXPECT_EQ(svc.count(), 2u);  // 8 only: nothing newer runs what needs Java 8
}

// modules and release already hold the right bytes and are not fetched again. The cut-off bin/java
// is fetched once, and the marker is written at the end.
TEST_F(ProvisionTest, InterruptedDownloadIsFilledAgainWithoutRefetchingValidFiles) {
  serveMojang({{"java-runtime-gamma", "17.0.8"}}, gammaFiles());
  // What a cut-off download leaves: some files complete, one cut short, no marker.
  dir.write("runtime/java-runtime-gamma/lib/modules", "modules data");
  dir.write("runtime/java-runtime-gamma/release", "JAVA_VERSION=\"17.0.8\"\n");
  dir.write("runtime/java-runtime-gamma/bin/java", "#!/bin/sh\n");
  auto home = ensureJava(app, ctx, &task, "java-runtime-gamma", 17);
  ASSERT_TRUE(home.ok()) << home.error().text();
  EXPECT_EQ(*home, runtime("java-runtime-gamma"));
  EXPECT_EQ(svc.count("GET /files/bin/java"), 1u);
  EXPECT_EQ(svc.count("GET /files/lib/modules"), 0u);
  EXPECT_EQ(svc.count("GET /files/release"), 0u);
  EXPECT_EQ(readFile(*home / "bin/java").value(), fakeJava("17.0.8"));
  EXPECT_EQ(readFile(*home / ".tavro-ok").value(), "17.0.8");
}

// The context is cancelled before the call. The result is a cancellation error with the context's
// own text, not a download failure.
TEST_F(ProvisionTest, CancellationEndsWithTheCancellation) {
  serveMojang({{"java-runtime-gamma", "17.0.8"}}, gammaFiles());
  Context canceled = Context::background().withCancel();
  canceled.cancel();
  auto home = ensureJava(app, canceled, &task, "java-runtime-gamma", 17);
  ASSERT_FALSE(home.ok());
  EXPECT_TRUE(home.error().isCanceled());
  EXPECT_EQ(home.error().text(), "context canceled");
}

TEST_F(ProvisionTest, DownloadsOfOneRuntimeHoldUpNoOtherRuntime) {
  serveMojang({{"java-runtime-gamma", "17.0.8"}, {"jre-legacy", "8u51"}}, gammaFiles());
  // The gamma list request will wait at the gate until gate.open(); jre-legacy's list request,
  // which comes later, is answered at once.
  holdFirstListRequest();
  installFake("java-runtime-delta", "21.0.3", "21.0.3");
  auto held = std::async(std::launch::async, [&] { return ensureJava(app, ctx, nullptr, "java-runtime-gamma", 17); });
  // Waits until the held request has reached the gate, so the calls below start while gamma is
  // still being fetched.
  ASSERT_TRUE(gate.waitArrivals(1));

  // Meanwhile: an installed runtime is returned at once, another one is downloaded, and a
  // caller waiting for the held one leaves when its task is cancelled.
  auto installed = std::async(std::launch::async, [&] { return ensureJava(app, ctx, nullptr, "java-runtime-delta", 21); });
  auto other = std::async(std::launch::async, [&] { return ensureJava(app, ctx, nullptr, "jre-legacy", 8); });
  Context canceled = ctx.withCancel();
  // Asks for the runtime that is being held, then has its context cancelled at once.
  auto waiter = std::async(std::launch::async, [&] { return ensureJava(app, canceled, nullptr, "java-runtime-gamma", 17); });
  canceled.cancel();
  bool ended = true;
  // Each of the three must finish within ten seconds while the gate is still closed.
  for (auto* f : {&installed, &other, &waiter}) ended = ended && f->wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(ended) << "held up by the download of another runtime";
  // Lets the held list request through, so the first gamma download can finish.
  gate.open();
  EXPECT_EQ(installed.get().value(), runtime("java-runtime-delta"));
  auto legacy = other.get();
  ASSERT_TRUE(legacy.ok()) << legacy.error().text();
  EXPECT_EQ(*legacy, runtime("jre-legacy"));
  auto left = waiter.get();
  ASSERT_FALSE(left.ok());
  EXPECT_TRUE(left.error().isCanceled()) << left.error().text();

  // A second caller for the held runtime waits for it and finds it installed.
  auto second = std::async(std::launch::async, [&] { return ensureJava(app, ctx, nullptr, "java-runtime-gamma", 17); });
  EXPECT_EQ(held.get().value(), runtime("java-runtime-gamma"));
  EXPECT_EQ(second.get().value(), runtime("java-runtime-gamma"));
  // gamma and jre-legacy both use gammaFiles, so the same path is fetched once per runtime; the
  // second gamma caller adds none.
  EXPECT_EQ(svc.count("GET /files/bin/java"), 2u);  // once for each of the two runtimes
}

TEST_F(ProvisionTest, UnpackFailures) {
  fs::path garbage = dir.write("cache/garbage.tar.gz", "not an archive");
  // The file exists but is not a gzip tar, so the error starts with the unpacking message.
  auto broken = unpackJava(app, garbage, 17);
  ASSERT_FALSE(broken.ok());
  EXPECT_TRUE(broken.error().text().starts_with("не удалось распаковать Java: ")) << broken.error().text();

  fs::path nojava = dir / "cache/nojava.tar.gz";
  testing::writeTarGz(nojava,
                      {{"jdk/java", "not in bin"}, {"jdk/bin/javac", "x"}, {"jdk/bin/java/", "", 0755, '5'}});
  auto missing = unpackJava(app, nojava, 17);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "в архиве нет java");

  // An earlier runtime of that major is replaced.
  installFake("temurin-17", "17.0.1", "temurin");
  // A file the new archive does not have; its absence afterwards shows the whole folder was
  // replaced, not just overwritten.
  dir.write("runtime/temurin-17/stale", "old");
  fs::path good = dir / "cache/good.tar.gz";
  std::ofstream(good, std::ios::binary) << temurinArchive("17.0.9");
  auto home = unpackJava(app, good, 17);
  ASSERT_TRUE(home.ok()) << home.error().text();
  EXPECT_FALSE(tavro::exists(*home / "stale"));
  EXPECT_EQ(versionBanner(*home), testing::javaBanner("17.0.9") + "\n");
  // Only temurin-17 remains in runtime/, so nothing from the unpacking is left beside it.
  EXPECT_EQ(leftovers(dir / "runtime"), std::vector<std::string>{"temurin-17"});
}

}  // namespace
}  // namespace tavro
