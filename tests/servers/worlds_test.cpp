// A server's worlds, world uploads, the client pack for friends and the player instance,
// through the real routes.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "app/settings.h"
#include "catalog/modpack.h"
#include "core/clock.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "fakes/test_app.h"
#include "fakes/vanilla_fixture.h"
#include "fakes/zip_builder.h"
#include "instances/content.h"
#include "instances/instance.h"
#include "servers/module.h"
#include "servers/worlds.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/zip.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::zipBytes;

// Builds an in-memory jar whose only entry is a fabric.mod.json with the given mod id and
// environment. The default "*" declares the mod for both sides, and the client-pack tests expect
// such jars to be left out.
std::string fabricJar(const std::string& id, const std::string& env = "*") {
  return zipBytes({{"fabric.mod.json", R"({"schemaVersion":1,"id":")" + id + R"(","version":"1.0","environment":")" + env + R"("})"}});
}

// Fake services from which a Fabric 1.20.1 instance with loader 0.16.14 installs, with no
// Java of the system's own looked at.
struct FabricInstallServices {
  // The members are built before this body runs, so svc is ready when its endpoints are taken. The
  // app's endpoints are pointed at the fake service, the system Java search is turned off, and the
  // fixture serves the game files. The loader profile for 1.20.1 with loader 0.16.14 is added
  // last, so an install can resolve it. The object must stay alive for as long as the install that
  // uses it.
  explicit FabricInstallServices(App& app) {
    app.endpoints = svc.endpoints();
    EXPECT_TRUE(updateSettings(app, [](Settings& s) { s.noSystemJava = true; }));
    fx.serve(svc);
    svc.json("/fabricMeta/v2/versions/loader/1.20.1/0.16.14/profile/json",
             R"({"id":"fabric-loader-0.16.14-1.20.1","inheritsFrom":"1.20.1","mainClass":"net.fabricmc.Knot","libraries":[]})");
  }
  testing::FakeService svc;
  testing::VanillaFixture fx;
};

class ServerWorlds : public ::testing::Test {
 protected:
  void SetUp() override { clock::setSpeed(1000); }
  // Resets the clock so the speed set in SetUp does not carry over into other tests.
  void TearDown() override { clock::reset(); }

  ServerManager& sm() { return serverManager(t.app()); }
  // The server is named "Дача 🏡" so that names, paths and headers all carry Cyrillic and an emoji.
  // The loader version is not passed to Create here, so it is set afterwards and saved again.
  ServerConfig make(const std::string& type, const std::string& mc = "1.20.1", const std::string& loader = "") {
    auto c = sm().Create("Дача 🏡", type, mc, 1024, true).value();
    c.loaderVersion = loader;
    EXPECT_TRUE(sm().Save(c));
    return c;
  }
  Json get(const std::string& target) { return parseJson(t.call("GET", target).body).value(); }
  // Sends a single file under the given name to the world upload route and parses the answer as
  // JSON.
  Json upload(const std::string& id, const std::string& name, const std::string& bytes) {
    return parseJson(t.upload("/api/servers/" + id + "/upload?kind=world", {{name, bytes}}).body).value();
  }
  // The archive's entries in order, with their contents.
  testing::ZipEntries unzip(const std::string& bytes) {
    // ZipReader opens from a path, so the response body is first written to a file under the data
    // directory. The loop checks zip again because EXPECT_TRUE does not stop the test when opening
    // fails.
    fs::path file = t.dataDir() / "got.zip";
    EXPECT_TRUE(writeFileAtomic(file, bytes));
    auto zip = ZipReader::open(file);
    EXPECT_TRUE(zip);
    testing::ZipEntries out;
    for (size_t i = 0; zip && i < zip->names().size(); i++) out.emplace_back(zip->names()[i], zip->read(i).value());
    return out;
  }

  testing::TestApp t;
};

TEST_F(ServerWorlds, JavaWorldsListedAndImported) {
  auto c = make("paper");
  fs::path dir = sm().Dir(c.id);
  // Only folders holding level.dat count as worlds, so "logs" is absent from the expected list.
  // "world" is the active world on a fresh server.
  ASSERT_TRUE(writeFileAtomic(dir / "world" / "level.dat", "w"));
  ASSERT_TRUE(writeFileAtomic(dir / "arena" / "level.dat", "a"));
  ASSERT_TRUE(writeFileAtomic(dir / "logs" / "latest.log", "l"));
  EXPECT_EQ(get("/api/servers/" + c.id + "/files?kind=worlds"),
            parseJson(R"([{"name":"world","active":true},{"name":"arena","active":false}])").value());

  // The world inside a top-level folder comes out without it; nothing leaves the server.
  Json answer = upload(c.id, "Castle.zip",
                       zipBytes({{"Castle/level.dat", "castle"}, {"Castle/region/r.0.0.mca", "r"}, {"../../escaped.txt", "no"}}));
  // The "Castle/" prefix is stripped, so level.dat lands directly in dir/Castle. The
  // "../../escaped.txt" entry must not be written into the data directory or the servers root.
  ASSERT_EQ(answer["world"], "Castle") << answer.dump();
  EXPECT_EQ(readFile(dir / "Castle" / "level.dat").value(), "castle");
  EXPECT_TRUE(fs::exists(dir / "Castle" / "region" / "r.0.0.mca"));
  EXPECT_FALSE(fs::exists(t.dataDir() / "escaped.txt"));
  EXPECT_FALSE(fs::exists(sm().root() / "escaped.txt"));

  // A world at the archive's root under a taken name gets a suffix and becomes the active one.
  answer = upload(c.id, "world.zip", zipBytes({{"level.dat", "new"}, {"data/x.dat", "x"}}));
  // "world.zip" would be named "world", which already exists, so the name gets a dash and four hex
  // digits, such as "world-3fa1". The regex checks only that shape.
  std::string name = answer["world"];
  EXPECT_TRUE(std::regex_match(name, std::regex("world-[0-9a-f]{4}"))) << name;
  EXPECT_EQ(readFile(dir / pathFromUtf8(name) / "level.dat").value(), "new");
  Json worlds = get("/api/servers/" + c.id + "/files?kind=worlds");
  // There are now four worlds: world, arena, Castle and the new one. The upload is listed first as
  // active and written as level-name into server.properties. The uploads cache must be gone or
  // empty afterwards.
  ASSERT_EQ(worlds.size(), 4u);
  EXPECT_EQ(worlds[0], (Json{{"name", name}, {"active", true}}));
  EXPECT_NE(readFile(dir / "server.properties").value().find("level-name=" + name + "\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(t.dataDir() / "cache" / "uploads") && !fs::is_empty(t.dataDir() / "cache" / "uploads"));

  // An upload with no file and an unknown folder kind both answer with an "error" field carrying
  // exactly these messages.
  EXPECT_EQ(parseJson(t.upload("/api/servers/" + c.id + "/upload?kind=world", {}).body).value()["error"], "файл не получен");
  EXPECT_EQ(get("/api/servers/" + c.id + "/files?kind=saves")["error"], "неизвестная папка");
}

TEST_F(ServerWorlds, BedrockWorldsLiveUnderWorlds) {
  // Bedrock worlds live under worlds/ and need no level.dat to be listed, so the empty "Bedrock
  // level" folder shows up. The .mcworld's name without its extension becomes the world name, and
  // that world is made active.
  auto c = make("bedrock", "");
  fs::path dir = sm().Dir(c.id);
  fs::create_directories(dir / "worlds" / "Bedrock level");
  EXPECT_EQ(upload(c.id, "Остров.mcworld", zipBytes({{"level.dat", "b"}, {"db/CURRENT", "c"}}))["world"], "Остров");
  EXPECT_EQ(readFile(dir / "worlds" / pathFromUtf8("Остров") / "db" / "CURRENT").value(), "c");
  EXPECT_EQ(get("/api/servers/" + c.id + "/files?kind=worlds"),
            parseJson(R"([{"name":"Остров","active":true},{"name":"Bedrock level","active":false}])").value());
}

TEST_F(ServerWorlds, ServersDatIsExactNbt) {
  // The expected bytes are compared whole. The length 53 is passed so the string constructor keeps
  // the embedded zero bytes instead of stopping at the first one.
  std::string want("\x0A\x00\x00\x09\x00\x07servers\x0A\x00\x00\x00\x01"
                   "\x08\x00\x04name\x00\x03Hub\x08\x00\x02ip\x00\x0elocalhost:2556\x00\x00",
                   53);
  EXPECT_EQ(serversDat("Hub", "localhost:2556"), want);
  // Modified UTF-8: the emoji as two three-byte surrogates, Cyrillic as it is.
  std::string dat = serversDat("Д😀", "h");
  // The search string is built with an explicit length of ten for the same reason: it begins with
  // zero bytes.
  EXPECT_NE(dat.find(std::string("\x00\x08\xD0\x94\xED\xA0\xBD\xED\xB8\x80", 10)), std::string::npos);
}

TEST_F(ServerWorlds, ClientPackCarriesTheModsPlayersNeed) {
  auto c = make("fabric", "1.20.1", "0.16.14");
  fs::path mods = sm().Dir(c.id) / "mods";
  // Of these files only the client-only jar and the unreadable broken.JAR go into the pack. Jars
  // declared for both sides or for the server are left out, as are non-jar files and a directory
  // named like a jar. The .JAR suffix is matched regardless of case.
  ASSERT_TRUE(writeFileAtomic(mods / "Geyser-Fabric.jar", fabricJar("geyser-fabric")));
  ASSERT_TRUE(writeFileAtomic(mods / "floodgate.jar", fabricJar("floodgate")));
  ASSERT_TRUE(writeFileAtomic(mods / "lag-monitor.jar", fabricJar("lagmon", "server")));
  const std::string sodium = fabricJar("sodium", "client");  // a zip carries the time it was made
  ASSERT_TRUE(writeFileAtomic(mods / "sodium.jar", sodium));
  ASSERT_TRUE(writeFileAtomic(mods / "broken.JAR", "no zip"));
  ASSERT_TRUE(writeFileAtomic(mods / "notes.txt", "n"));
  fs::create_directories(mods / "folder.jar");

  auto a = t.call("GET", "/api/servers/" + c.id + "/client-pack?addr=play.example.org:25566");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("Content-Type"), "application/x-modrinth-modpack+zip");
  // The test client hands header values over percent-decoded.
  EXPECT_EQ(a.header("Content-Disposition"), "attachment; filename=\"tavro-pack.mrpack\"; filename*=UTF-8''Дача 🏡.mrpack");
  auto entries = unzip(a.body);
  std::vector<std::string> names;
  for (const auto& [n, _] : entries) names.push_back(n);
  // Entries come sorted by path: the index first, then mod files under overrides/mods, then the
  // server list as overrides/servers.dat.
  EXPECT_EQ(names, (std::vector<std::string>{"modrinth.index.json", "overrides/mods/broken.JAR", "overrides/mods/sodium.jar",
                                             "overrides/servers.dat"}));
  // The index is compared as text against this object's dump(2), so its key order and spacing must
  // match exactly. "files" stays empty because the mods travel as overrides.
  EXPECT_EQ(entries[0].second, Json({{"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.16.14"}}},
                                     {"files", Json::array()},
                                     {"formatVersion", 1},
                                     {"game", "minecraft"},
                                     {"name", "Дача 🏡"},
                                     {"summary", "Сборка для сервера «Дача 🏡» из Tavro Launcher"},
                                     {"versionId", "1"}})
                                   .dump(2));
  EXPECT_EQ(entries[2].second, sodium);
  // The server list entry takes the server's name, and its address is the addr query parameter
  // exactly as given.
  EXPECT_EQ(entries[3].second, serversDat("Дача 🏡", "play.example.org:25566"));

  auto forge = make("forge", "1.20.1", "1.20.1-47.2.0");
  entries = unzip(t.call("GET", "/api/servers/" + forge.id + "/client-pack").body);
  ASSERT_EQ(entries.size(), 1u);  // no address, no server list
  // The stored Forge version "1.20.1-47.2.0" loses its game-version prefix and is written to the
  // index as "47.2.0" under the key "forge".
  EXPECT_EQ(Json::parse(entries[0].second)["dependencies"], Json({{"minecraft", "1.20.1"}, {"forge", "47.2.0"}}));

  // An unknown server id answers 404 with an error message, not an empty pack.
  auto missing = t.call("GET", "/api/servers/nope/client-pack");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(parseJson(missing.body).value()["error"], "сервер не найден");
}

// A friend's launcher takes the pack like any Modrinth pack: the launcher's own import makes
// an instance with the server's loader, the client mods and the server in its list.
TEST_F(ServerWorlds, ClientPackImportsBackAsAnInstance) {
  FabricInstallServices services(t.app());
  auto c = make("fabric", "1.20.1", "0.16.14");
  // Built once: a zip carries the time it was made, and the import takes seconds under Wine.
  const std::string sodium = fabricJar("sodium", "client");
  ASSERT_TRUE(writeFileAtomic(sm().Dir(c.id) / "mods" / "sodium.jar", sodium));
  ASSERT_TRUE(writeFileAtomic(sm().Dir(c.id) / "mods" / "floodgate.jar", fabricJar("floodgate")));

  auto a = t.call("GET", "/api/servers/" + c.id + "/client-pack?addr=play.example.org");
  ASSERT_EQ(a.status, 200) << a.body;
  fs::path pack = t.dataDir() / "friend.mrpack";
  ASSERT_TRUE(writeFileAtomic(pack, a.body));
  // The pack is written to disk because importModpackArchive reads from a path. The fake services
  // supply the loader files that the import installs.
  auto inst = importModpackArchive(t.app(), Context::background(), nullptr, pack, "pack");
  ASSERT_TRUE(inst) << inst.error().text();
  EXPECT_EQ(inst->name, "Дача 🏡");
  EXPECT_EQ(inst->mcVersion, "1.20.1");
  EXPECT_EQ(inst->loader, "fabric");
  EXPECT_EQ(inst->loaderVersion, "0.16.14");
  fs::path game = instanceGameDir(t.app(), *inst);
  EXPECT_EQ(readFile(game / "mods" / "sodium.jar").value(), sodium);
  // The both-sides jar never entered the pack, so the instance lacks it. servers.dat arrives
  // unchanged from the overrides.
  EXPECT_FALSE(fs::exists(game / "mods" / "floodgate.jar"));
  EXPECT_EQ(readFile(game / "servers.dat").value(), serversDat("Дача 🏡", "play.example.org"));
}

TEST_F(ServerWorlds, PlayerInstanceGetsTheClientModsAndTheServer) {
  FabricInstallServices services(t.app());
  auto c = make("fabric", "1.20.1", "0.16.14");
  // The port is saved so the player instance's server list points at localhost on that port, as
  // checked at the end.
  c.port = 25567;
  ASSERT_TRUE(sm().Save(c));
  fs::path dir = sm().Dir(c.id);
  ASSERT_TRUE(writeFileAtomic(dir / "mods" / "sodium.jar", fabricJar("sodium", "client")));
  ASSERT_TRUE(writeFileAtomic(dir / "mods" / "floodgate.jar", fabricJar("floodgate")));
  // Content metadata is recorded for both jars, but only the entry for the jar that reaches the
  // instance must carry over.
  recordContentMeta(dir, "mods/sodium.jar", {"modrinth", "AANobbMI", "v1", "Sodium", "https://cdn/icon.png"});
  recordContentMeta(dir, "mods/floodgate.jar", {"modrinth", "bWrNNfkb", "v2", "Floodgate", ""});

  // The route starts a background task and answers with its id. The loop below polls it every 2 ms
  // for up to 10000 rounds, about 20 seconds.
  Json started = parseJson(t.call("POST", "/api/servers/" + c.id + "/player-instance").body).value();
  ASSERT_TRUE(started.contains("taskId")) << started.dump();
  auto task = t.app().tasks.Get(started["taskId"].get<std::string>());
  for (int i = 0; i < 10000 && task->view().status == "running"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  TaskView view = task->view();
  ASSERT_EQ(view.status, "done") << view.error;
  ASSERT_TRUE(view.result);
  // The task result holds the new instance's id and a note for the user.
  auto inst = getInstance(t.app(), (*view.result)["instance"].get<std::string>()).value();
  EXPECT_EQ((*view.result)["note"], "Сборка «Дача 🏡» готова — сервер уже есть в списке «Сетевая игра»");
  EXPECT_EQ(inst.loader, "fabric");
  EXPECT_EQ(inst.modpack, "Для сервера «Дача 🏡»");
  fs::path game = instanceGameDir(t.app(), inst);
  EXPECT_TRUE(fs::exists(game / "mods" / "sodium.jar"));
  EXPECT_FALSE(fs::exists(game / "mods" / "floodgate.jar"));
  ContentMetaMap meta = loadContentMeta(game);
  ASSERT_EQ(meta.size(), 1u);
  EXPECT_EQ(meta["mods/sodium.jar"].title, "Sodium");
  EXPECT_EQ(readFile(game / "servers.dat").value(), serversDat("Дача 🏡", "localhost:25567"));

  auto bedrock = make("bedrock", "");
  // Called directly rather than through the route, a Bedrock server is refused with this message.
  auto refused = createPlayerInstance(t.app(), Context::background(), nullptr, bedrock);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "для Bedrock-сервера сборка не нужна — заходите из Minecraft на телефоне или Windows");
}

}  // namespace
}  // namespace tavro
