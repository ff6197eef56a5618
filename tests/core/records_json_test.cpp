// Every record's JSON text, pinned to the character, and read back into the same text.
#include <gtest/gtest.h>

#include "accounts/account.h"
#include "accounts/microsoft.h"
#include "app/settings.h"
#include "core/json_impl.h"
#include "game/game_manager.h"
#include "game/manifest.h"
#include "game/version_file.h"
#include "instances/instance.h"
#include "instances/loader_versions.h"
#include "java/discovery.h"
#include "remote/endpoints.h"
#include "tasks/task.h"

namespace tavro {
namespace {

template <typename T>
void expectText(const T& record, std::string_view want) {
  // Compares compact text, so key order, omitted keys and number formatting are all checked, not
  // just values.
  EXPECT_EQ(jsonCompact(toJson(record)), want);
}

// The text, and the same text again after reading it into a fresh record.
template <typename T>
void expectRoundTrip(const T& record, std::string_view want) {
  expectText(record, want);
  // Value-initialised, so any field the text leaves out keeps its default.
  T back{};
  // Some fromJson overloads return a Status and others nothing; this compile-time branch asserts
  // success only where there is a Status to check.
  if constexpr (std::is_same_v<decltype(fromJson(Json(), back)), Status>)
    ASSERT_TRUE(fromJson(toJson(record), back).ok());
  else
    fromJson(toJson(record), back);
  // Writing the read-back record must give the same text, so a key that is written but read under
  // another name, or not read at all, shows up here.
  expectText(back, want);
}

TEST(RecordJson, Accounts) {
  Account full{"u1", "Steve", "msa", "at", 1700000000, "rt", "x1", "https://s", "official"};
  expectRoundTrip(full,
                  R"({"uuid":"u1","name":"Steve","type":"msa","accessToken":"at","mcExpires":1700000000,)"
                  R"("refreshToken":"rt","xuid":"x1","skin":"https://s","verified":"official"})");
  // Unset tokens, expiry, xuid, skin and verified are all left out of the text.
  Account alex;
  alex.uuid = "u2";
  alex.name = "Alex";
  alex.type = "offline";
  expectRoundTrip(alex, R"({"uuid":"u2","name":"Alex","type":"offline"})");

  // accountView writes only the public fields, never the tokens, and sets active when the uuid
  // matches the second argument.
  expectText(accountView(full, "u1"),
             R"({"uuid":"u1","name":"Steve","type":"msa","active":true,"skin":"https://s","verified":"official"})");
  expectText(accountView(alex, "u1"),
             R"({"uuid":"u2","name":"Alex","type":"offline","active":false})");
  // A blank account still writes uuid, name and type, and an empty active id does not make it
  // active.
  expectText(accountView(Account{}, ""), R"({"uuid":"","name":"","type":"","active":false})");

  // Unset strings are all written, and status defaults to "idle".
  LoginState::View login;
  login.userCode = "ABC";
  expectText(login,
             R"({"status":"idle","userCode":"ABC","verificationUri":"","message":"","error":"","name":""})");
}

TEST(RecordJson, Instances) {
  Instance full{"a-1f", "A",    "1.20.1", "fabric",   "0.16.14",  "fabric-loader-0.16.14-1.20.1",
                4096,   "-Xss", "/j",     "grass",    "#4caf6a",  1700000000,
                1700000100, true, "Pack"};
  expectRoundTrip(full,
                  R"({"id":"a-1f","name":"A","mcVersion":"1.20.1","loader":"fabric","loaderVersion":"0.16.14",)"
                  R"("versionId":"fabric-loader-0.16.14-1.20.1","memoryMB":4096,"jvmArgs":"-Xss","javaPath":"/j",)"
                  R"("icon":"grass","color":"#4caf6a","created":1700000000,"lastPlayed":1700000100,)"
                  R"("installed":true,"modpack":"Pack"})");
  // Only modpack is left out when empty; every other instance field is written even at its zero
  // value.
  expectRoundTrip(Instance{},
                  R"({"id":"","name":"","mcVersion":"","loader":"","loaderVersion":"","versionId":"",)"
                  R"("memoryMB":0,"jvmArgs":"","javaPath":"","icon":"","color":"","created":0,"lastPlayed":0,)"
                  R"("installed":false})");

  expectRoundTrip(LoaderVersion{"1.20.1-47.3.0", true, "рекомендуемая"},
                  R"({"version":"1.20.1-47.3.0","stable":true,"tag":"рекомендуемая"})");
  // tag is dropped when empty, but stable is written even when false.
  expectRoundTrip(LoaderVersion{"0.16.14", false, ""}, R"({"version":"0.16.14","stable":false})");
}

TEST(RecordJson, GameVersions) {
  expectRoundTrip(VersionManifest{{"1.20.1", "23w31a"}, {{"1.20.1", "release", "https://v", "2023-06-12", "ab"}}},
                  R"({"latest":{"release":"1.20.1","snapshot":"23w31a"},)"
                  R"("versions":[{"id":"1.20.1","type":"release","url":"https://v","releaseTime":"2023-06-12",)"
                  R"("sha1":"ab"}]})");
  expectRoundTrip(Library{},
                  R"({"name":"","url":"","downloads":null,"natives":null,"extract":null,"rules":[],"sha1":"",)"
                  R"("size":0,"clientreq":null})");
  // Features are written in key order, a before b, whatever order they were built in.
  expectRoundTrip(Rule{"disallow", OSRule{"osx", "^10\\.5", "x86"}, Features{{"b", false}, {"a", true}}},
                  R"({"action":"disallow","os":{"name":"osx","version":"^10\\.5","arch":"x86"},)"
                  R"("features":{"a":true,"b":false}})");
  Rule allow;
  allow.action = "allow";
  // An argument without rules is written as a plain string, and one with rules as an object. Its
  // value is a string for one item and an array for several.
  Arguments args{{Argument{{"--a"}, {}}, Argument{{"x", "y"}, {allow}}}, {Argument{{"-Dz"}, {allow}}}};
  expectRoundTrip(args,
                  R"({"game":["--a",{"rules":[{"action":"allow","os":null,"features":null}],"value":["x","y"]}],)"
                  R"("jvm":[{"rules":[{"action":"allow","os":null,"features":null}],"value":"-Dz"}]})");

  // The default start time is written as year one in UTC, and the large exit code keeps its full
  // value. The two null members do not appear in the text.
  RunningGame game{"a-1f", "A", {}, false, 3221225477, true, nullptr, nullptr};
  expectText(game,
             R"({"instanceId":"a-1f","name":"A","started":"0001-01-01T00:00:00Z","running":false,)"
             R"("exitCode":3221225477,"crashed":true})");
  expectText(FoundJava{"/opt/jdk-17", 17, "17.0.12"}, R"({"home":"/opt/jdk-17","major":17,"version":"17.0.12"})");
}

TEST(RecordJson, TaskPercentKeepsItsFraction) {
  TaskView v{"0123456789ab", "T", "running", "m", "", 12.5, {}, {}, nullptr};
  expectText(v,
             R"({"id":"0123456789ab","title":"T","status":"running","message":"m","percent":12.5,)"
             R"("started":"0001-01-01T00:00:00Z","ended":"0001-01-01T00:00:00Z"})");
  // A whole percent is written without a fraction, as 100 not 100.0, while 12.5 keeps its decimal.
  v.percent = 100;
  EXPECT_EQ(jsonCompact(toJson(v)["percent"]), "100");
}

TEST(RecordJson, SettingsAndEndpointsReadBackUnchanged) {
  Settings s;
  s.token = "t";
  s.port = 47321;
  s.lan = true;
  s.uiHeroVer = 1700000000123;
  s.uiSecret = "секрет";
  // Settings and Endpoints are compared with their own written text, so these checks only prove
  // that reading back changes nothing.
  expectRoundTrip(s, jsonCompact(toJson(s)));
  Endpoints moved = endpointsAllAt("http://127.0.0.1:5");
  expectRoundTrip(moved, jsonCompact(toJson(moved)));
  // Shows that endpointsAllAt differs from the defaults, so the round trip above is not just of
  // the default record.
  EXPECT_NE(jsonCompact(toJson(moved)), jsonCompact(toJson(Endpoints{})));
}

}  // namespace
}  // namespace tavro
