// Installing catalogue content into an instance against fake Modrinth and CurseForge services
// with answers of the services' shape: targets, dependencies, superseded files, digests.
#include "catalog/install.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/app.h"
#include "core/clock.h"
#include "catalog/bedrock.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/test_app.h"
#include "instances/content.h"
#include "instances/instance.h"
#ifndef _WIN32
#include "java/java_fixtures.h"  // writeExecutable, for the desktop opener
#endif
#include "servers/module.h"
#include "servers/properties.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/ids.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::MrVersionSpec;

// Each test gets a Fabric 1.20.1 instance saved in a fresh TestApp, with `game` as its game
// folder. All catalogue endpoints point at the fake service.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    t.app().endpoints = svc.endpoints();
    // The Fabric loader matters: it allows mods and sets the loader in the "no version" message.
    inst = newInstance("Моды", "1.20.1", "fabric", "0.16.14");
    ASSERT_TRUE(saveInstance(t.app(), inst));
    game = instanceGameDir(t.app(), inst);
  }

  // A Modrinth project with one version whose file is served with its digests; `deps` as
  // (project id, version id) pairs.
  void mrProject(const std::string& project, const std::string& version, const std::string& file,
                 std::vector<std::pair<std::string, std::string>> deps = {}, const std::string& channel = "release") {
    std::string bytes = "jar of " + project;
    MrVersionSpec v{version, project, file, svc.url() + "/cdn/" + file, sha1Hex(bytes), sha512Hex(bytes), channel,
                    std::move(deps)};
    std::string json = testing::modrinthVersionWith(v);
    // The version is served three ways: by its id, in the project's version list, and with the
    // project record. Dependencies can thus be reached by version id or by project.
    svc.json("/modrinthApi/version/" + version, json);
    svc.json("/modrinthApi/project/" + project + "/version", "[" + json + "]");
    svc.json("/modrinthApi/project/" + project, testing::modrinthProjectWith(project, "Title " + project));
    svc.file("/cdn/" + file, bytes);
  }

  // Builds a Modrinth request with no version id, titled "Мод <project>", aimed at the fixture
  // instance and optionally at a world.
  InstallRequest request(const std::string& project, const std::string& type = "mod", const std::string& world = "") {
    return InstallRequest{"modrinth", project, "", type, "Мод " + project, "icon", {"instance", inst.id, world}};
  }
  // Runs the install task's body; the task's last view.
  std::pair<Status, TaskView> run(const InstallRequest& req) {
    Task task("t", "install", ctx);
    Status st = installContent(t.app(), ctx, &task, req);
    return {st, task.view()};
  }
  fs::path at(const std::string& rel) const { return game / pathFromUtf8(rel); }
  // Creates the parent folders and writes the file, so the paths may be nested or point outside
  // the game folder.
  void touch(const std::string& rel, const std::string& bytes = "old") {
    ASSERT_TRUE(createParents(at(rel)));
    auto w = FileWriter::create(at(rel));
    ASSERT_TRUE(w && w->write(bytes) && w->close());
  }
  // Counts every request whose path contains the given project id, whatever the method or
  // endpoint.
  size_t requestsAbout(const std::string& project) {
    size_t n = 0;
    for (const auto& r : svc.requests())
      if (r.path.find(project) != std::string::npos) ++n;
    return n;
  }

  testing::FakeService svc;
  testing::TestApp t;
  Context ctx = Context::background();
  Instance inst;
  fs::path game;
};

// A, B and C are each fetched and written once, and the B and C cycle and the return to A do not
// loop. The missing Z is reported in the task message while the install as a whole succeeds.
TEST_F(Install, RequiredDependenciesInstallOnceEachAndStopAtPresentOnes) {
  // A needs B (by project) and the present P; B needs C given only by its version id, and A
  // again; C needs B: a cycle. Z is missing at the service, the last dependency of A.
  mrProject("AAAA", "va", "a.jar", {{"BBBB", ""}, {"PPPP", ""}, {"ZZZZ", ""}});
  mrProject("BBBB", "vb", "b.jar", {{"", "vc"}, {"AAAA", ""}});
  mrProject("CCCC", "vc", "c.jar", {{"BBBB", ""}});
  // P is present only as a disabled file, and its record is keyed by the enabled name, yet it
  // still counts as installed.
  touch("mods/p.jar.disabled");
  recordContentMeta(game, "mods/p.jar", {"modrinth", "PPPP", "vp", "P", ""});

  auto [st, view] = run(request("AAAA"));
  ASSERT_TRUE(st) << st.error().text();
  for (std::string p : {"AAAA", "BBBB", "CCCC"}) {
    // File names follow mrProject's pattern: "AAAA" gives "mods/a.jar".
    std::string file = "mods/" + std::string(1, static_cast<char>(std::tolower(p[0]))) + ".jar";
    auto got = readFile(at(file));
    EXPECT_EQ(got ? *got : "", "jar of " + p) << file;
  }
  EXPECT_EQ(requestsAbout("PPPP"), 0u);  // present: not even asked about
  EXPECT_EQ(svc.count("GET /modrinthApi/project/BBBB/version"), 1u);
  EXPECT_EQ(svc.count("GET /modrinthApi/project/CCCC/version"), 0u);  // fetched by its version id
  EXPECT_EQ(svc.count("GET /modrinthApi/version/vc"), 1u);
  EXPECT_EQ(svc.count("GET /cdn/a.jar"), 1u);
  EXPECT_TRUE(view.message.starts_with("Не удалось поставить зависимость: Modrinth: сервер ответил 404")) << view.message;

  auto meta = loadContentMeta(game);
  EXPECT_EQ(meta["mods/a.jar"].title, "Мод AAAA");  // the user's choice keeps the request's title
  EXPECT_EQ(meta["mods/b.jar"].title, "Title BBBB");  // dependencies ask their project
  EXPECT_EQ(meta["mods/c.jar"].projectId, "CCCC");
  EXPECT_EQ(meta["mods/c.jar"].versionId, "vc");
}

// Reinstalling removes only files in mods/ that are recorded as the same catalogue and project,
// including the ".disabled" twin. A CurseForge entry with the same id, the copy in resourcepacks
// and the entry escaping the folder all stay.
TEST_F(Install, ReinstallReplacesTheProjectsOlderFilesInThatFolderOnly) {
  mrProject("AAAA", "va2", "a-2.jar");
  touch("mods/a-1.jar");
  touch("mods/a-1.jar.disabled");
  touch("mods/other.jar");
  touch("resourcepacks/a-1.jar");
  recordContentMeta(game, "mods/a-1.jar", {"modrinth", "AAAA", "va1", "A", ""});
  recordContentMeta(game, "mods/other.jar", {"curseforge", "AAAA", "1", "Other", ""});
  recordContentMeta(game, "resourcepacks/a-1.jar", {"modrinth", "AAAA", "va1", "A", ""});
  // A sidecar key that climbs out is dropped with its entry, never followed.
  touch("../outside.jar");
  // The record key climbs two levels above mods/, to the file that touch wrote one level above the
  // game folder.
  recordContentMeta(game, "mods/../../outside.jar", {"modrinth", "AAAA", "va0", "A", ""});

  auto [st, view] = run(request("AAAA"));
  ASSERT_TRUE(st) << st.error().text();
  EXPECT_TRUE(fs::exists(at("mods/a-2.jar")));
  EXPECT_FALSE(fs::exists(at("mods/a-1.jar")));
  EXPECT_FALSE(fs::exists(at("mods/a-1.jar.disabled")));
  EXPECT_TRUE(fs::exists(at("mods/other.jar")));  // another catalogue's project of the same id
  EXPECT_TRUE(fs::exists(at("resourcepacks/a-1.jar")));
  EXPECT_TRUE(fs::exists(at("../outside.jar")));
  auto meta = loadContentMeta(game);
  EXPECT_FALSE(meta.count("mods/a-1.jar"));
  EXPECT_TRUE(meta.count("mods/other.jar"));
  EXPECT_TRUE(meta.count("resourcepacks/a-1.jar"));
  EXPECT_EQ(meta["mods/a-2.jar"].versionId, "va2");
}

// Case one has a wrong SHA-1 and no SHA-512. Case two has the right SHA-1 but a wrong SHA-512, and
// still fails, which shows SHA-512 takes precedence when given.
TEST_F(Install, FileWhoseDigestDoesNotMatchIsNotKept) {
  struct Case {
    std::string sha1, sha512;
  };
  const std::string bytes = "jar of AAAA";
  clock::setSpeed(1000);  // each mismatch is tried four times
  // SHA-512 is checked when the catalogue gives it, else SHA-1.
  for (const Case& c : {Case{std::string(40, '0'), ""}, Case{sha1Hex(bytes), std::string(128, '0')}}) {
    touch("mods/a-1.jar");
    recordContentMeta(game, "mods/a-1.jar", {"modrinth", "AAAA", "va1", "A", ""});
    MrVersionSpec v{"va2", "AAAA", "a-2.jar", svc.url() + "/cdn/a-2.jar", c.sha1, c.sha512};
    svc.json("/modrinthApi/project/AAAA/version", "[" + testing::modrinthVersionWith(v) + "]");
    svc.file("/cdn/a-2.jar", bytes);
    auto [st, view] = run(request("AAAA"));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), "контрольная сумма не совпала: a-2.jar");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(at("mods"))) names.push_back(pathToUtf8(e.path().filename()));
    // The old file is not removed and no partial download remains, so the folder holds only
    // a-1.jar.
    EXPECT_EQ(names, std::vector<std::string>{"a-1.jar"});  // the old file stays, nothing new is left
    EXPECT_FALSE(loadContentMeta(game).count("mods/a-2.jar"));
  }
  clock::reset();
}

// resolveTarget maps a target and a content type to a sub-folder or an error text. The Paper
// server's world name is set through server.properties, and the Purpur server's climbing name is
// rejected only where a world folder is needed.
TEST_F(Install, TargetsByKindAndType) {
  Instance vanilla = newInstance("Ванилла", "1.20.1", "vanilla", "");
  ASSERT_TRUE(saveInstance(t.app(), vanilla));
  auto server = [&](const std::string& type, const std::string& levelName) {
    auto c = serverManager(t.app()).Create("", type, "1.21.1", 0, true).value();
    if (!levelName.empty()) {
      EXPECT_TRUE(writeProperties(serverManager(t.app()).Dir(c.id) / "server.properties",
                                  {{"level-name", levelName}}, PropMode::java));
    }
    return c.id;
  };
  // The Fabric and Vanilla servers keep the default world, which is why datapacks go to
  // "world/datapacks" on Fabric.
  const std::string fabric = server("fabric", ""), paper = server("paper", "Мир сервера"),
                    purpur = server("purpur", "../../x"), vanillaServer = server("vanilla", "");
  struct Case {
    std::string kind, id, world, type;
    std::string want;  // the sub-folder, or the error
  };
  const std::vector<Case> cases = {
      {"instance", inst.id, "", "mod", "mods"},
      {"instance", inst.id, "", "shader", "shaderpacks"},
      {"instance", inst.id, "", "resourcepack", "resourcepacks"},
      {"instance", inst.id, "", "datapack", "datapacks"},
      {"instance", inst.id, "My World", "datapack", "saves/My World/datapacks"},
      {"instance", inst.id, "../../x", "datapack", "недопустимый путь: \"../../x\""},
      {"instance", inst.id, "..", "datapack", "недопустимый путь: \"..\""},
      {"instance", vanilla.id, "", "mod",
       "в ванильную сборку моды не ставятся — создайте сборку с Fabric, Forge, NeoForge или Quilt"},
      {"instance", vanilla.id, "", "resourcepack", "resourcepacks"},
      {"instance", inst.id, "", "plugin", "плагины ставятся на сервер, а не в сборку"},
      {"instance", inst.id, "", "world", "не выбрано, куда устанавливать"},
      {"instance", "nope", "", "mod", "сборка не найдена"},
      {"server", "srv", "", "shader", "этот тип контента нельзя поставить на сервер"},
      {"server", "srv", "", "mod", "сервер не найден"},
      {"server", fabric, "", "mod", "mods"},
      {"server", paper, "", "mod", "моды работают на серверах Fabric, Forge и NeoForge"},
      {"server", paper, "", "plugin", "plugins"},
      {"server", purpur, "", "plugin", "plugins"},
      {"server", fabric, "", "plugin", "плагины работают на серверах Paper, Purpur и Java + Bedrock"},
      {"server", fabric, "", "datapack", "world/datapacks"},
      {"server", paper, "", "datapack", "Мир сервера/datapacks"},
      {"server", purpur, "", "datapack", "недопустимый путь: \"../../x\""},
      {"server", vanillaServer, "", "resourcepack", "этот тип контента нельзя поставить на сервер"},
      {"new", "", "", "mod", "не выбрано, куда устанавливать"},
  };
  for (const auto& c : cases) {
    auto got = resolveTarget(t.app(), c.kind, c.id, c.world, c.type);
    EXPECT_EQ(got ? got->subFolder : got.error().text(), c.want) << c.kind << " " << c.type << " " << c.world;
  }
  // A successful resolve also carries the game folder, game version and loader: the instance's own
  // values, or the server's folder, version and type.
  auto ok = resolveTarget(t.app(), "instance", inst.id, "", "mod");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->gameDir, game);
  EXPECT_EQ(ok->gameVersion, "1.20.1");
  EXPECT_EQ(ok->loader, "fabric");
  auto onServer = resolveTarget(t.app(), "server", paper, "", "plugin");
  ASSERT_TRUE(onServer);
  EXPECT_EQ(onServer->gameDir, serverManager(t.app()).Dir(paper));
  EXPECT_EQ(onServer->gameVersion, "1.21.1");
  EXPECT_EQ(onServer->loader, "paper");
}

// A datapack with a world name goes into that world's datapacks folder, keyed there in the content
// records, and its B dependency is never asked for.
TEST_F(Install, DatapackGoesIntoTheWorldAndPullsNoDependencies) {
  mrProject("DDDD", "vd", "pack.zip", {{"BBBB", ""}});
  auto [st, view] = run(request("DDDD", "datapack", "My World"));
  ASSERT_TRUE(st) << st.error().text();
  EXPECT_TRUE(fs::exists(at("saves/My World/datapacks/pack.zip")));
  EXPECT_EQ(loadContentMeta(game)["saves/My World/datapacks/pack.zip"].projectId, "DDDD");
  EXPECT_EQ(requestsAbout("BBBB"), 0u);
}

// A project with only beta versions installs its beta. An empty version list fails with a message
// naming the Minecraft version and the loader.
TEST_F(Install, VersionChoiceAndItsFailures) {
  // Only betas: the newest beta. No version at all: the user's message names the loader.
  mrProject("BETA", "vbeta", "beta.jar", {}, "beta");
  auto [beta, betaView] = run(request("BETA"));
  ASSERT_TRUE(beta) << beta.error().text();
  EXPECT_TRUE(fs::exists(at("mods/beta.jar")));

  svc.json("/modrinthApi/project/NONE/version", "[]");
  auto [none, noneView] = run(request("NONE"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "у «Мод NONE» нет версии для Minecraft 1.20.1 Fabric");

  // A missing dependency is skipped with a message.
  mrProject("NEED", "vneed", "need.jar", {{"NONE", ""}});
  // With the NONE project record served, the skip message can use its title, "Никто".
  svc.json("/modrinthApi/project/NONE", testing::modrinthProjectWith("NONE", "Никто"));
  auto [need, needView] = run(request("NEED"));
  ASSERT_TRUE(need) << need.error().text();
  EXPECT_EQ(needView.message, "Зависимость Никто не найдена для 1.20.1 — пропускаю");

  std::vector<ContentVersion> list(3);
  list[0].channel = "beta";
  list[1].channel = "release";
  list[2].channel = "release";
  // The first release, index 1, wins over an earlier beta, and index 2 is not taken.
  EXPECT_EQ(pickBestVersion(list), &list[1]);
  list[1].channel = list[2].channel = "alpha";
  // With no release left, the beta at index 0 is picked over the two alphas, and an empty list
  // gives null.
  EXPECT_EQ(pickBestVersion(list), &list[0]);
  EXPECT_EQ(pickBestVersion({}), nullptr);
}

// The served file has an empty fileUrl, so the install fails with the author's refusal and a page
// address built from the mod record.
TEST_F(Install, CurseForgeFileWithoutDownloadAddressNamesItsPage) {
  ASSERT_TRUE(updateSettings(t.app(), [](Settings& s) { s.cfApiKey = "k"; }));
  svc.json("/curseforgeApi/mods/238222/files/4712866", testing::cfFileAnswer());
  svc.json("/curseforgeApi/mods/238222", testing::cfModAnswer());
  InstallRequest req{"curseforge", "238222", "4712866", "mod", "JEI", "", {"instance", inst.id, ""}};
  auto [st, view] = run(req);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(),
            "автор «JEI» запретил скачивание через сторонние лаунчеры. Скачайте файл вручную: "
            "https://www.curseforge.com/minecraft/mc-mods/jei/files/4712866");
}

// A wrong target is refused with 400 before any task is created. A valid request answers 200 with
// a task id and the task is polled to "done", which allows up to 5000 rounds of 2 ms.
TEST_F(Install, RouteChecksTheTargetBeforeAnyTask) {
  auto refused = t.call("POST", "/api/content/install",
                        R"({"source":"modrinth","projectId":"AAAA","type":"plugin","title":"P",
                            "target":{"kind":"instance","id":")" + inst.id + R"("}})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(Json::parse(refused.body)["error"], "плагины ставятся на сервер, а не в сборку");
  EXPECT_TRUE(t.app().tasks.List().empty());

  mrProject("AAAA", "va", "a.jar");
  auto started = t.call("POST", "/api/content/install",
                        R"({"source":"modrinth","projectId":"AAAA","type":"mod","title":"Мод",
                            "target":{"kind":"instance","id":")" + inst.id + R"("}})");
  ASSERT_EQ(started.status, 200) << started.body;
  auto task = t.app().tasks.Get(Json::parse(started.body)["taskId"].get<std::string>());
  ASSERT_TRUE(task);
  EXPECT_EQ(task->Title(), "Установка «Мод»");
  for (int i = 0; i < 5000 && task->view().status == "running"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(task->view().status, "done") << task->view().error;
  EXPECT_TRUE(fs::exists(at("mods/a.jar")));
}

// The desktop opener is a shell script standing in for xdg-open.
#ifndef _WIN32
TEST_F(Install, BedrockFilesAreOpenedOrTheirFolderShown) {
  // The desktop opener records what it was given.
  testing::EnvGuard env;
  fs::path bin = t.dataDir() / "bin", log = t.dataDir() / "opened.txt";
  testing::writeExecutable(bin / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + pathToUtf8(log) + "'\n");
  // PATH holds only `bin`, so the xdg-open found there is the recording script.
  env.set("PATH", pathToUtf8(bin));
  ASSERT_TRUE(updateSettings(t.app(), [](Settings& s) { s.cfApiKey = "k"; }));
  std::string files;
  // Two files of mod 777: a .zip with id 1 and an .McAddon with id 2, each served with its SHA-1.
  for (auto [id, name] : std::vector<std::pair<long long, std::string>>{{1, "pack.zip"}, {2, "Addon.McAddon"}}) {
    svc.file("/cdn/" + name, "bytes of " + name);
    files += (files.empty() ? "" : ",") + testing::cfFileWith({id, 777, name, svc.url() + "/cdn/" + name, sha1Hex("bytes of " + name)});
  }
  svc.json("/curseforgeApi/mods/777/files", R"({"data": [)" + files + "]}");
  svc.json("/curseforgeApi/mods/777", testing::cfModAnswer());
  svc.json("/curseforgeApi/games", testing::cfGamesAnswer());

  // Waits up to 500 rounds of 10 ms for the log to hold at least `lines` lines, since the opener
  // may run after the task ends.
  auto opened = [&](size_t lines) {
    for (int i = 0; i < 500; ++i) {
      auto text = readFile(log);
      // The count is cast to long so it compares with the number of lines wanted.
      if (text && std::count(text->begin(), text->end(), '\n') >= static_cast<long>(lines)) return *text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string("<nothing opened>");
  };
  // With no version id the .zip is installed. It is not an add-on format, so the bedrock folder is
  // opened instead of the file.
  InstallRequest req{"curseforge", "777", "", "bedrock", "Аддон", "", {"bedrock", "", ""}};
  auto [first, firstView] = run(req);
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(firstView.result);
  EXPECT_EQ((*firstView.result)["note"], "Файл скачан (.zip). Это не .mcaddon/.mcpack — открыл папку, распакуйте вручную");
  EXPECT_EQ(opened(1), pathToUtf8(t.dataDir() / "bedrock") + "\n");

  req.versionId = "2";
  // The .McAddon with mixed-case extension is opened directly, and its path becomes the second log
  // line.
  auto [second, secondView] = run(req);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ((*secondView.result)["note"], "Minecraft откроется и сам импортирует файл");
  EXPECT_EQ(opened(2), pathToUtf8(t.dataDir() / "bedrock") + "\n" + pathToUtf8(t.dataDir() / "bedrock/Addon.McAddon") + "\n");

  req.versionId = "3";
  // No file of mod 777 has id 3, so the install fails with the not-found text.
  EXPECT_EQ(run(req).first.error().text(), "файлы не найдены");
}
#endif

}  // namespace
}  // namespace tavro
