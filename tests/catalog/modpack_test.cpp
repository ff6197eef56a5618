// Modpacks as real zip archives, imported against fake Modrinth, CurseForge and game-file
// services: new Fabric instances, the packs' file rules, overrides, CurseForge batches and
// blocked files, and archives that try to write outside the game folder.
#include "catalog/modpack.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/app.h"
#include "core/clock.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/test_app.h"
#include "fakes/vanilla_fixture.h"
#include "fakes/zip_builder.h"
#include "instances/instance.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/ids.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Table-driven checks of how a loader and its version are derived from Modrinth dependencies and
// from CurseForge manifest loader entries.
TEST(PackLoaders, FixUpsOfBothFormats) {
  struct MrCase {
    std::map<std::string, std::string> deps;
    std::string loader, version;
  };
  // A Forge version always ends up prefixed with the game version. A bare NeoForge version gets
  // the prefix on 1.20.1 but stays as is on 1.20.4. quilt-loader maps to quilt, and no loader
  // gives vanilla with an empty version.
  const std::vector<MrCase> mr = {
      {{{"minecraft", "1.20.1"}, {"forge", "47.2.0"}}, "forge", "1.20.1-47.2.0"},
      {{{"minecraft", "1.20.1"}, {"forge", "1.20.1-47.2.0"}}, "forge", "1.20.1-47.2.0"},
      {{{"minecraft", "1.20.4"}, {"neoforge", "20.4.80"}}, "neoforge", "20.4.80"},
      {{{"minecraft", "1.20.1"}, {"neoforge", "47.1.79"}}, "neoforge", "1.20.1-47.1.79"},
      {{{"minecraft", "1.20.1"}, {"neoforge", "1.20.1-47.1.79"}}, "neoforge", "1.20.1-47.1.79"},
      {{{"minecraft", "1.21.1"}, {"quilt-loader", "0.26.4"}}, "quilt", "0.26.4"},
      {{{"minecraft", "1.20.1"}}, "vanilla", ""},
  };
  for (const auto& c : mr) {
    mrpackIndex index;
    index.dependencies = c.deps;
    PackLoader got = mrpackLoader(index);
    // The dependency count in the message tells the failing case apart.
    EXPECT_EQ(got.loader + " " + got.version, c.loader + " " + c.version) << c.deps.size();
  }

  struct CfCase {
    std::string mc;
    std::vector<cfManifestLoader> loaders;
    std::string want;  // "loader version" or the error
  };
  // A lone Fabric entry is taken even when it is not primary. Two entries with neither primary
  // fall back to vanilla, while a primary one wins. A bare "quilt" id with no version gives
  // vanilla, and rift is rejected with an error.
  const std::vector<CfCase> cf = {
      {"1.20.1", {{"fabric-0.15.11", false}}, "fabric 0.15.11"},
      {"1.20.1", {{"fabric-0.15.11", false}, {"forge-47.2.0", false}}, "vanilla "},
      {"1.20.1", {{"fabric-0.15.11", false}, {"forge-47.2.0", true}}, "forge 1.20.1-47.2.0"},
      {"1.20.1", {{"neoforge-47.1.79", true}}, "neoforge 1.20.1-47.1.79"},
      {"1.20.4", {{"neoforge-20.4.80", true}}, "neoforge 20.4.80"},
      {"1.20.1", {{"quilt", true}}, "vanilla "},
      {"1.20.1", {{"rift-1.0", true}}, "загрузчик rift не поддерживается"},
  };
  for (const auto& c : cf) {
    cfManifest m;
    m.minecraft = {c.mc, c.loaders};
    auto got = cfPackLoader(m);
    // On failure the error text is compared instead, so error cases sit in the same table.
    EXPECT_EQ(got ? got->loader + " " + got->version : got.error().text(), c.want) << c.loaders.front().id;
  }
}

class Modpacks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock speed is global, which is why TearDown resets it after every test.
    clock::setSpeed(1000);
    t.app().endpoints = svc.endpoints();
    ASSERT_TRUE(updateSettings(t.app(), [](Settings& s) {
      s.noSystemJava = true;
      s.cfApiKey = "k";
    }));
    fx.opts.serveOptional = true;
    fx.serve(svc);
    // The Fabric profile for 0.16.14 on 1.20.1, whose id the new Fabric instance must take as its
    // version id.
    svc.json("/fabricMeta/v2/versions/loader/1.20.1/0.16.14/profile/json",
             R"({"id":"fabric-loader-0.16.14-1.20.1","inheritsFrom":"1.20.1","mainClass":"net.fabricmc.Knot","libraries":[]})");
  }
  void TearDown() override { clock::reset(); }

  // A pack file served with its digests; the index entry for it.
  Json served(const std::string& path, const std::string& bytes, Json env = nullptr) {
    // The counter prefix keeps URLs unique: the third call with "mods/a.jar" serves
    // "/cdn/2-a.jar". For "../../escaped.jar", `rfind('/')` leaves "escaped.jar".
    std::string url = "/cdn/" + std::to_string(served_++) + "-" + path.substr(path.rfind('/') + 1);
    svc.file(url, bytes);
    Json f = {{"path", path},
              {"hashes", {{"sha1", sha1Hex(bytes)}, {"sha512", sha512Hex(bytes)}}},
              {"env", env},
              {"downloads", {svc.url() + url}},
              {"fileSize", bytes.size()}};
    // An entry without `env` exercises the default handling of files that carry no environment
    // rules.
    if (env.is_null()) f.erase("env");
    return f;
  }
  TaskView waitTask(const std::string& id) {
    auto task = t.app().tasks.Get(id);
    // An unknown id yields a default-constructed view.
    if (!task) return {};
    // Up to 10000 waits of 2 ms, about 20 seconds, while the status stays "running".
    for (int i = 0; i < 10000 && task->view().status == "running"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return task->view();
  }
  std::string text(const fs::path& p) {
    auto r = readFile(p);
    // A missing file reads as "<missing>", so the assertion output shows the cause.
    return r ? *r : "<missing>";
  }
  // Every file below the data folder (where "../.." from a game folder leads) named `name`.
  std::vector<fs::path> findAll(const std::string& name) {
    std::vector<fs::path> out;
    // The whole data folder is searched, because a path that escapes the game folder can land
    // anywhere under it.
    for (const auto& e : fs::recursive_directory_iterator(t.dataDir()))
      if (e.path().filename() == pathFromUtf8(name)) out.push_back(e.path());
    return out;
  }
  // A folder that does not exist counts as empty.
  bool emptyFolder(const fs::path& p) { return !fs::exists(p) || fs::is_empty(p); }

  testing::FakeService svc;
  testing::TestApp t;
  testing::VanillaFixture fx;
  int served_ = 0;
};

TEST_F(Modpacks, ModrinthPackFromTheCatalogueBecomesAFabricInstance) {
  Json files = Json::array({
      served("mods/required.jar", "required"),
      served("mods/optional.jar", "optional", {{"client", "optional"}, {"server", "optional"}}),
      served("mods/server-only.jar", "server", {{"client", "unsupported"}, {"server", "required"}}),
      served("../../escaped.jar", "escaped"),
      served("resourcepacks/look.zip", "look", {{"client", "required"}, {"server", "unsupported"}}),
  });
  // The optional file's download now answers 404, yet the install must still finish as "done".
  svc.answer("GET " + files[1]["downloads"][0].get<std::string>().substr(svc.url().size()), {404, "gone"});
  Json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1.0"}, {"name", "Мой пак"},
                {"files", files}, {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.16.14"}}}};
  // Both override folders try to climb out of the game folder, and the client overrides also
  // replace config/a.txt.
  std::string pack = testing::zipBytes({{"modrinth.index.json", index.dump()},
                                        {"overrides/config/a.txt", "base"},
                                        {"overrides/options.txt", "options"},
                                        {"client-overrides/config/a.txt", "client"},
                                        {"overrides/../../escaped.txt", "no"},
                                        {"client-overrides/../../../escaped.txt", "no"}});
  svc.file("/cdn/Pack.mrpack", pack);
  testing::MrVersionSpec v{"vpack", "PACK", "Pack.mrpack", svc.url() + "/cdn/Pack.mrpack", sha1Hex(pack),
                           sha512Hex(pack)};
  // The catalogue lists one version of the pack, pointing at the archive and its digests.
  svc.json("/modrinthApi/project/PACK/version", "[" + testing::modrinthVersionWith(v) + "]");

  auto started = t.call("POST", "/api/content/install",
                        R"({"source":"modrinth","projectId":"PACK","type":"modpack","title":"Пак",
                            "icon":"https://cdn.example/pack.png","target":{"kind":"new"}})");
  ASSERT_EQ(started.status, 200) << started.body;
  auto view = waitTask(Json::parse(started.body)["taskId"]);
  ASSERT_EQ(view.status, "done") << view.error;

  auto list = listInstances(t.app());
  ASSERT_EQ(list.size(), 1u);
  const Instance& inst = list[0];
  EXPECT_EQ(inst.name, "Мой пак");
  // The modpack label is the pack name followed by its versionId.
  EXPECT_EQ(inst.modpack, "Мой пак 1.0");
  EXPECT_EQ(inst.loader, "fabric");
  EXPECT_EQ(inst.loaderVersion, "0.16.14");
  EXPECT_EQ(inst.versionId, "fabric-loader-0.16.14-1.20.1");
  EXPECT_EQ(inst.icon, "https://cdn.example/pack.png");
  EXPECT_TRUE(inst.installed);
  fs::path game = instanceGameDir(t.app(), inst);
  EXPECT_EQ(text(game / "mods/required.jar"), "required");
  EXPECT_EQ(text(game / "resourcepacks/look.zip"), "look");
  EXPECT_FALSE(fs::exists(game / "mods/optional.jar"));  // optional: its failure fails nothing
  EXPECT_FALSE(fs::exists(game / "mods/server-only.jar"));
  // The server-only and escaping files must never be requested at all, not just left off the disk.
  EXPECT_EQ(svc.count("GET " + files[2]["downloads"][0].get<std::string>().substr(svc.url().size())), 0u);
  EXPECT_EQ(svc.count("GET " + files[3]["downloads"][0].get<std::string>().substr(svc.url().size())), 0u);
  EXPECT_EQ(text(game / "config/a.txt"), "client");  // client overrides win
  EXPECT_EQ(text(game / "options.txt"), "options");
  EXPECT_TRUE(findAll("escaped.jar").empty());
  EXPECT_TRUE(findAll("escaped.txt").empty());
  // The downloaded pack archive must not remain in the cache.
  EXPECT_TRUE(emptyFolder(t.dataDir() / "cache/modpacks"));
}

TEST_F(Modpacks, CurseForgePackUploadedWithBatchesFoldersAndBlockedFiles) {
  // 1,200 files; the service knows six of them: a mod, a resource pack, a shader pack and
  // three whose authors allow only manual downloads.
  Json manifestFiles = Json::array();
  // 1200 entries with project ids 1000 to 2199 and file ids 5000 to 6199.
  for (int i = 0; i < 1200; ++i) manifestFiles.push_back({{"projectID", 1000 + i}, {"fileID", 5000 + i}, {"required", true}});
  Json manifest = {{"minecraft", {{"version", "1.20.1"}, {"modLoaders", {{{"id", "fabric-0.16.14"}, {"primary", false}}}}}},
                   {"manifestType", "minecraftModpack"}, {"manifestVersion", 1}, {"name", "Курс"}, {"version", "2.0 "},
                   {"author", "someone"}, {"files", manifestFiles}, {"overrides", "extra/"}};
  // File 5001 is a .zip and belongs to project 1001, which is later reported with class 12. It
  // must end up in resourcepacks.
  auto fileName = [](long long id) { return "f" + std::to_string(id) + (id == 5001 ? ".zip" : ".jar"); };
  for (long long id : {5000, 5001, 5002}) svc.file("/cdn/" + fileName(id), "file " + std::to_string(id));
  std::vector<size_t> fileBatches, modBatches;
  std::mutex mu;
  // Each batch size is recorded under the mutex, since batches may be requested concurrently.
  svc.handle("POST /curseforgeApi/mods/files", [&](const testing::RecordedRequest& r) {
    Json ids = Json::parse(r.body)["fileIds"];
    std::lock_guard lk(mu);
    fileBatches.push_back(ids.size());
    Json data = Json::array();
    for (long long id : ids) {
      // Only ids 5000 to 5005 are known; the rest are left out of the answer.
      if (id > 5005) continue;
      std::string name = fileName(id);
      std::string bytes = "file " + std::to_string(id);
      // Files 5003 to 5005 come with no download URL, which marks them as manual-only.
      std::string url = id >= 5003 ? "" : svc.url() + "/cdn/" + name;
      // The project id is the file id minus 4000, so file 5002 belongs to project 1002.
      data.push_back(Json::parse(testing::cfFileWith({id, id - 4000, name, url, sha1Hex(bytes)})));
    }
    return testing::FakeAnswer{200, Json{{"data", data}}.dump()};
  });
  svc.handle("POST /curseforgeApi/mods", [&](const testing::RecordedRequest& r) {
    Json ids = Json::parse(r.body)["modIds"];
    std::lock_guard lk(mu);
    modBatches.push_back(ids.size());
    Json data = Json::array();
    for (long long id : ids) {
      // Class 12 puts project 1001 in resourcepacks and 6552 puts 1002 in shaderpacks; every other
      // project is a mod.
      long long classId = id == 1001 ? 12 : id == 1002 ? 6552 : 6;
      data.push_back(Json::parse(testing::cfModWith(id, classId, "https://www.curseforge.com/minecraft/mc-mods/m" + std::to_string(id))));
    }
    return testing::FakeAnswer{200, Json{{"data", data}}.dump()};
  });
  svc.json("/curseforgeApi/categories", testing::cfClassesAnswer());
  // The manifest names "extra/" as its overrides folder, so the "overrides/" entry must be ignored
  // and the "../.." entry must not escape.
  std::string pack = testing::zipBytes({{"manifest.json", manifest.dump()},
                                        {"extra/config/b.txt", "b"},
                                        {"overrides/config/c.txt", "not the named folder"},
                                        {"extra/../../x", "no"}});

  auto started = t.upload("/api/import", {{"Курс.zip", pack}});
  ASSERT_EQ(started.status, 200) << started.body;
  std::string taskId = Json::parse(started.body)["taskId"];
  EXPECT_EQ(t.app().tasks.Get(taskId)->Title(), "Импорт сборки Курс.zip");
  auto view = waitTask(taskId);
  ASSERT_EQ(view.status, "done") << view.error;

  // 1200 ids are requested in batches of at most 500: 500, 500 and 200.
  EXPECT_EQ(fileBatches, (std::vector<size_t>{500, 500, 200}));
  EXPECT_EQ(modBatches, (std::vector<size_t>{500, 500, 200}));
  auto list = listInstances(t.app());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Курс");
  EXPECT_EQ(list[0].modpack, "Курс 2.0");
  EXPECT_EQ(list[0].loader, "fabric");
  fs::path game = instanceGameDir(t.app(), list[0]);
  EXPECT_EQ(text(game / "mods/f5000.jar"), "file 5000");
  EXPECT_EQ(text(game / "resourcepacks/f5001.zip"), "file 5001");
  EXPECT_EQ(text(game / "shaderpacks/f5002.jar"), "file 5002");
  EXPECT_EQ(text(game / "config/b.txt"), "b");
  EXPECT_FALSE(fs::exists(game / "config/c.txt"));
  EXPECT_TRUE(findAll("x").empty());

  ASSERT_TRUE(view.result);
  const Json& result = *view.result;
  ASSERT_EQ(result["blocked"].size(), 3u);
  // The manual link is the mod's page URL plus "/files/" and the file id.
  EXPECT_EQ(result["blocked"][0], Json::parse(R"({"name": "f5003.jar", "file": "f5003.jar",
      "url": "https://www.curseforge.com/minecraft/mc-mods/m1003/files/5003", "folder": "mods"})"));
  EXPECT_EQ(result["instance"], list[0].id);
  // The count in the note matches the three blocked files.
  EXPECT_EQ(result["note"], "3 файл(ов) авторы разрешили скачивать только вручную — скачайте их по ссылкам и положите в папку сборки");
  // The uploaded archive must not remain in the import cache.
  EXPECT_TRUE(emptyFolder(t.dataDir() / "cache/imports"));
}

TEST_F(Modpacks, ArchivesThatAreNoPackAndFilesThatDoNotMatch) {
  // A valid zip with neither index file must fail the task, leaving no instance and no cached
  // upload.
  auto junk = t.upload("/api/import", {{"junk.zip", testing::zipBytes({{"readme.txt", "hi"}})}});
  ASSERT_EQ(junk.status, 200) << junk.body;
  auto view = waitTask(Json::parse(junk.body)["taskId"]);
  EXPECT_EQ(view.status, "error");
  EXPECT_EQ(view.error, "это не сборка Modrinth (.mrpack) и не сборка CurseForge (.zip с manifest.json)");
  EXPECT_TRUE(emptyFolder(t.dataDir() / "cache/imports"));
  EXPECT_TRUE(listInstances(t.app()).empty());

  // A request with no file attached is rejected with an error body.
  auto nothing = t.call("POST", "/api/import", "{}");
  EXPECT_EQ(Json::parse(nothing.body)["error"], "файл не получен");

  // A pack file whose digest does not match keeps nothing under its name; the instance stays.
  Json bad = served("mods/bad.jar", "real bytes");
  // Only the sha512 is wrong while the sha1 still matches, and the file is still rejected.
  bad["hashes"]["sha512"] = sha512Hex("other bytes");
  Json index = {{"name", "Плохой"}, {"versionId", "1"}, {"files", {bad}},
                {"dependencies", {{"minecraft", "1.20.1"}}}};
  fs::path archive = testing::makeZip(t.dataDir() / "bad.mrpack", {{"modrinth.index.json", index.dump()}});
  // Called directly with a task of its own, bypassing the HTTP layer.
  Task task("t", "import", Context::background());
  auto inst = importModpackArchive(t.app(), Context::background(), &task, archive, "bad");
  ASSERT_FALSE(inst);
  EXPECT_EQ(inst.error().text(), "bad.jar: контрольная сумма не совпала: bad.jar");
  auto list = listInstances(t.app());
  ASSERT_EQ(list.size(), 1u);
  // The instance survives the failed download. It stays vanilla because the dependencies name no
  // loader.
  EXPECT_EQ(list[0].loader, "vanilla");
  EXPECT_TRUE(emptyFolder(instanceGameDir(t.app(), list[0]) / "mods"));

  for (auto [name, content] : std::vector<std::pair<std::string, std::string>>{
           {"modrinth.index.json", "{broken"}, {"manifest.json", "[1,"}}) {
    fs::path broken = testing::makeZip(t.dataDir() / "broken.zip", {{name, content}});
    // A null task pointer is accepted here.
    auto got = importModpackArchive(t.app(), Context::background(), nullptr, broken, "x");
    ASSERT_FALSE(got);
    // Each malformed index file reports its own name as the damaged one.
    EXPECT_TRUE(got.error().text().starts_with(name + " повреждён: ")) << got.error().text();
  }
}

}  // namespace
}  // namespace tavro
