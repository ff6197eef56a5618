// Players and access lists of stopped servers (file edits) through the real routes, and the
// name, UUID and list rules behind them. Running servers are in process_test.cpp.
#include <gtest/gtest.h>

#include <regex>

#include "accounts/account.h"
#include "core/clock.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "fakes/fake_service.h"
#include "fakes/test_app.h"
#include "servers/module.h"
#include "servers/players.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing::FakeService;
using testing::TestApp;

// The table pins validPlayerName's rules. Names of 1 to 32 characters pass, so 32 'x' passes and
// 33 fails. Spaces and underscores are allowed, and so is a single leading '.' or '*'. A lone ".",
// a double "..x", a hyphen, the empty string and Cyrillic letters are refused.
TEST(PlayerRules, NamesAndUUIDs) {
  struct Case {
    std::string name;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{{"Steve", true},
                                         {"a", true},
                                         {"Big Steve_2", true},
                                         {".BedrockGuy", true},
                                         {"*BedrockGuy", true},
                                         {std::string(32, 'x'), true},
                                         {std::string(33, 'x'), false},
                                         {"bad-name", false},
                                         {"", false},
                                         {".", false},
                                         {"..x", false},
                                         {"Стив", false}})
    EXPECT_EQ(validPlayerName(c.name), c.valid) << c.name;

  // dashedUUID groups a 32-digit hex id as 8-4-4-4-12, and an id that already has dashes comes
  // back unchanged.
  EXPECT_EQ(dashedUUID("069a79f444e94726a5befca90e38aaf5"), "069a79f4-44e9-4726-a5be-fca90e38aaf5");
  EXPECT_EQ(dashedUUID("069a79f4-44e9-4726-a5be-fca90e38aaf5"), "069a79f4-44e9-4726-a5be-fca90e38aaf5");
  // A string that is not 32 digits only loses its dashes, so "ab-cd" becomes "abcd" with no
  // grouping forced on it.
  EXPECT_EQ(dashedUUID("ab-cd"), "abcd");
  // javaTimestamp reads the current time, so only its "yyyy-MM-dd HH:mm:ss ±hhmm" shape is
  // checked, not its value.
  EXPECT_TRUE(std::regex_match(javaTimestamp(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4})")))
      << javaTimestamp();
}

// editPlayerList matches entries by name regardless of letter case. Entries it does not touch keep
// their order and extra fields such as level, xuid and bypassesPlayerLimit.
TEST(PlayerRules, EditPlayerListKeepsOrderAndOtherFields) {
  Json list = parseJson(R"([{"uuid":"u1","name":"Alex","level":2,"bypassesPlayerLimit":true},{"name":"Steve","xuid":"42"}])").value();
  // Adding a present name (any letter case) changes nothing; removing an absent one neither.
  EXPECT_EQ(editPlayerList(list, "STEVE", true, "u9", "STEVE", 4), list);
  EXPECT_EQ(editPlayerList(list, "Herobrine", false, "", "", 0), list);
  // Removing "alex" drops the whole "Alex" entry, and the remaining entry keeps its "xuid".
  EXPECT_EQ(editPlayerList(list, "alex", false, "", "", 0), parseJson(R"([{"name":"Steve","xuid":"42"}])").value());
  // With empty and zero arguments the appended entry is just {"name":"Kai"}. It goes last, after
  // the two existing entries.
  Json added = editPlayerList(list, "Kai", true, "", "Kai", 0);
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0], list[0]);
  EXPECT_EQ(added[2], parseJson(R"({"name":"Kai"})").value());
}

// The fixture points the app's Mojang API endpoint at a FakeService, so online-mode UUID lookups
// get scripted answers and every request is counted.
class Players : public ::testing::Test {
 protected:
  TestApp app;
  FakeService mojang;

  void SetUp() override {
    app.app().endpoints.mojangApi = mojang.url();
    clock::setSpeed(100);  // the players action's pause for the server
  }
  // Resetting the clock stops the sped-up clock from leaking into later tests.
  void TearDown() override { clock::reset(); }
  ServerManager& sm() { return serverManager(app.app()); }
  // Bedrock servers are created with an empty version and every other type with 1.21.4. Non-empty
  // props replace server.properties before any route reads it.
  std::string makeServer(const std::string& type, const std::string& props = "") {
    auto c = sm().Create("Дом", type, type == "bedrock" ? "" : "1.21.4", 1024, true).value();
    if (!props.empty()) {
      EXPECT_TRUE(writeFileAtomic(sm().Dir(c.id) / "server.properties", props));
    }
    return c.id;
  }
  // The players action's answer: the new player info with "command", or {"error": …}.
  Json act(const std::string& id, const std::string& action, const std::string& name, const std::string& reason = "") {
    Json body{{"action", action}, {"name", name}, {"reason", reason}};
    // The reply is parsed with .value(), so a non-JSON answer fails the test right here.
    return parseJson(app.call("POST", "/api/servers/" + id + "/players", body.dump()).body).value();
  }
  Json file(const std::string& id, const std::string& name) {
    // When readJSON gives nothing, a null Json comes back, so comparing it with an array fails
    // instead of throwing.
    auto doc = readJSON(sm().Dir(id) / name);
    return doc ? *doc : Json();
  }
};

// With online-mode=false no lookup is made and the UUID comes from offlineUUID. Ban entries get
// fixed "source", "expires" and default "reason" values.
TEST_F(Players, StoppedJavaServerEditsItsListFiles) {
  std::string id = makeServer("paper", "online-mode=false\n");
  std::string steve = dashedUUID(offlineUUID("Steve"));

  // The surrounding spaces are trimmed, as the stored "Steve" shows. A stopped server gets no
  // console command, so "command" is empty.
  Json info = act(id, "ban", "  Steve ");
  EXPECT_EQ(info["command"], "");
  Json bans = file(id, "banned-players.json");
  ASSERT_EQ(bans.size(), 1u);
  EXPECT_EQ(bans[0]["uuid"], steve);
  EXPECT_EQ(bans[0]["name"], "Steve");
  EXPECT_EQ(bans[0]["source"], "Tavro");
  EXPECT_EQ(bans[0]["expires"], "forever");
  EXPECT_EQ(bans[0]["reason"], "Banned by an operator.");
  EXPECT_EQ(info["banned"], bans);
  // Banning again in another letter case, even with a new reason, leaves the file as it was: there
  // is no duplicate and the original reason stays.
  EXPECT_EQ(act(id, "ban", "STEVE", "again")["banned"], bans);  // the same name in other letter case
  EXPECT_EQ(act(id, "unban", "steve")["banned"], Json::array());

  // Operators the server wrote keep their own level and limit flag; the new one gets every key.
  ASSERT_TRUE(writeFileAtomic(sm().Dir(id) / "ops.json",
                              R"([{"uuid":"u1","name":"Alex","level":0,"bypassesPlayerLimit":true}])"));
  // Steve is appended with level 4 and bypassesPlayerLimit false, while Alex keeps his own level 0
  // and true.
  info = act(id, "op", "Steve");
  EXPECT_EQ(file(id, "ops.json"), parseJson(R"([{"uuid":"u1","name":"Alex","level":0,"bypassesPlayerLimit":true},
      {"uuid":")" + steve + R"(","name":"Steve","level":4,"bypassesPlayerLimit":false}])").value());
  // The "ops" view leaves out bypassesPlayerLimit. Alex's level 0 does not appear in it; only
  // Steve's level 4 does.
  EXPECT_EQ(info["ops"], parseJson(R"([{"uuid":"u1","name":"Alex"},{"uuid":")" + steve + R"(","name":"Steve","level":4}])").value());
  // Deop by the lower-case name removes Alex and leaves only Steve.
  EXPECT_EQ(act(id, "deop", "alex")["ops"].size(), 1u);

  // A name containing a space also gets an offline UUID, and removal below matches it in lower
  // case.
  act(id, "whitelist-add", "Big Steve");
  EXPECT_EQ(file(id, "whitelist.json"),
            parseJson(R"([{"uuid":")" + dashedUUID(offlineUUID("Big Steve")) + R"(","name":"Big Steve"}])").value());
  act(id, "whitelist-remove", "big steve");
  EXPECT_EQ(file(id, "whitelist.json"), Json::array());

  struct Refusal {
    std::string action, name, error;
  };
  // Each refusal comes back as an "error" string with no file change. The cases are a kick while
  // stopped, a ban of a '.'-prefixed name while stopped, invalid names and an unknown action.
  for (const auto& r : std::vector<Refusal>{
           {"kick", "Steve", "сервер выключен — кикать некого"},
           {"ban", ".BedrockGuy", "Bedrock-игрока можно забанить, только пока сервер запущен — включите сервер и попробуйте снова"},
           {"ban", std::string(33, 'x'), "неверный ник"},
           {"ban", "bad-name", "неверный ник"},
           {"dance", "Steve", "неизвестное действие"}})
    EXPECT_EQ(act(id, r.action, r.name)["error"], r.error) << r.action << " " << r.name;
  EXPECT_EQ(mojang.count(), 0u);  // offline mode asks nobody
}

// Without properties the server is in online mode, so the UUID is taken from the fake profile
// lookup and dashed before it is stored.
TEST_F(Players, OnlineModeAsksMojangForTheUUID) {
  std::string id = makeServer("vanilla");
  mojang.answer("GET /users/profiles/minecraft/Notch", {200, R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Notch"})"});
  // A 404 from the lookup becomes an error naming the player, and no ban file is created at all.
  mojang.answer("GET /users/profiles/minecraft/Nobody", {404, ""});
  act(id, "whitelist-add", "Notch");
  EXPECT_EQ(file(id, "whitelist.json")[0]["uuid"], "069a79f4-44e9-4726-a5be-fca90e38aaf5");
  EXPECT_EQ(act(id, "ban", "Nobody")["error"], "не нашёл игрока «Nobody» среди аккаунтов Minecraft — проверьте ник");
  EXPECT_FALSE(fs::exists(sm().Dir(id) / "banned-players.json"));
}

// Bedrock bans are kept in the file at bedrockBansPath, not in the server folder. Entries hold
// name, reason and source, with no "expires".
TEST_F(Players, StoppedBedrockServerKeepsItsOwnBanList) {
  std::string id = makeServer("bedrock");
  // The newline in the reason becomes a space, so "griefing\nagain" is stored as "griefing again".
  Json info = act(id, "ban", "Bad Guy", "griefing\nagain");
  EXPECT_FALSE(fs::exists(sm().Dir(id) / "banned-players.json"));
  Json bans = readJSON(bedrockBansPath(app.app(), id)).value();
  ASSERT_EQ(bans.size(), 1u);
  EXPECT_EQ(bans[0]["name"], "Bad Guy");
  EXPECT_EQ(bans[0]["reason"], "griefing again");
  EXPECT_EQ(bans[0]["source"], "Tavro");
  EXPECT_FALSE(bans[0].contains("expires"));
  EXPECT_EQ(info["banned"], bans);
  EXPECT_TRUE(info["bedrock"].get<bool>());
  // A second ban in another case leaves the file identical, and bedrockBanned also matches
  // regardless of case.
  act(id, "ban", "bad guy");
  EXPECT_EQ(readJSON(bedrockBansPath(app.app(), id)).value(), bans);
  EXPECT_TRUE(bedrockBanned(app.app(), id, "BAD GUY"));
  act(id, "unban", "Bad Guy");
  EXPECT_FALSE(bedrockBanned(app.app(), id, "Bad Guy"));

  // The server's own allow-list fields stay with the entries it wrote.
  ASSERT_TRUE(writeFileAtomic(sm().Dir(id) / "allowlist.json", R"([{"ignoresPlayerLimit":true,"name":"Alex","xuid":"2535"}])"));
  // Bedrock's list is allowlist.json. Kai is appended as a bare name, Alex keeps
  // ignoresPlayerLimit and xuid, and "alex" removes Alex.
  act(id, "whitelist-add", "Kai");
  EXPECT_EQ(file(id, "allowlist.json"), parseJson(R"([{"ignoresPlayerLimit":true,"name":"Alex","xuid":"2535"},{"name":"Kai"}])").value());
  act(id, "whitelist-remove", "alex");
  EXPECT_EQ(file(id, "allowlist.json"), parseJson(R"([{"name":"Kai"}])").value());

  // Op and kick are both refused on a stopped Bedrock server.
  EXPECT_EQ(act(id, "op", "Kai")["error"], "права оператора на Bedrock-сервере выдаются, пока он запущен");
  EXPECT_EQ(act(id, "kick", "Kai")["error"], "сервер выключен");
}

// The GET view shows whitelistOn false although the file says white-list=TRUE. Enabling it then
// writes the lower-case "white-list=true".
TEST_F(Players, InfoAndWhitelistSwitch) {
  std::string java = makeServer("fabric", "white-list=TRUE\nonline-mode=false\n");
  Json info = parseJson(app.call("GET", "/api/servers/" + java + "/players").body).value();
  EXPECT_EQ(info, parseJson(R"({"online":[],"banned":[],"ops":[],"whitelist":[],"whitelistOn":false,"running":false,
      "bedrock":false,"onlineMode":false})").value());
  info = parseJson(app.call("POST", "/api/servers/" + java + "/whitelist", R"({"enabled":true})").body).value();
  EXPECT_TRUE(info["whitelistOn"].get<bool>());
  EXPECT_NE(readFile(sm().Dir(java) / "server.properties").value().find("white-list=true\n"), std::string::npos);

  // A Bedrock server writes allow-list=true instead, and it reports onlineMode true with no
  // properties written by the test.
  std::string bedrock = makeServer("bedrock");
  info = parseJson(app.call("POST", "/api/servers/" + bedrock + "/whitelist", R"({"enabled":true})").body).value();
  EXPECT_TRUE(info["whitelistOn"].get<bool>());
  EXPECT_TRUE(info["onlineMode"].get<bool>());
  EXPECT_NE(readFile(sm().Dir(bedrock) / "server.properties").value().find("allow-list=true"), std::string::npos);
}

}  // namespace
}  // namespace tavro
