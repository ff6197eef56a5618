// Decoding and encoding of version-file records.
#include "game/version_file.h"

#include <gtest/gtest.h>

#include "core/json_impl.h"

namespace tavro {
namespace {

// An argument is either a bare string, giving one value and no rules, or an object with rules and
// a value. That value may be one string or an array of strings. A number, an object, a mixed
// array, a missing value or a non-string top level all fail the decode.
TEST(VersionFile, ArgumentForms) {
  struct Case {
    const char* json;
    std::vector<std::string> values;
    size_t rules;
    bool ok;
  } cases[] = {
      {R"("--demo")", {"--demo"}, 0, true},
      {R"({"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"})", {"--demo"}, 1, true},
      {R"({"Rules":[{"action":"allow"},{"action":"allow"}],"Value":["--width","${resolution_width}"]})",
       {"--width", "${resolution_width}"}, 2, true},
      {R"({"rules":[],"value":[]})", {}, 0, true},
      {R"({"rules":[],"value":5})", {}, 0, false},
      {R"({"rules":[],"value":["a",1]})", {}, 0, false},
      {R"({"rules":[],"value":{"a":"b"}})", {}, 0, false},
      {R"({"rules":[]})", {}, 0, false},
      {R"(12)", {}, 0, false},
  };
  // Fields of a failed decode are never compared, because only the status is defined for those
  // cases.
  for (const auto& c : cases) {
    Argument a;
    auto st = fromJson(Json::parse(c.json), a);
    ASSERT_EQ(st.ok(), c.ok) << c.json;
    if (!c.ok) continue;
    EXPECT_EQ(a.Values, c.values) << c.json;
    EXPECT_EQ(a.Rules.size(), c.rules) << c.json;
  }
}

// One bad entry inside arguments.game fails the whole VersionJSON decode, not just that entry. The
// error text embeds the entry's compact JSON. A top-level array instead of an object also fails.
TEST(VersionFile, BadArgumentFailsTheWholeFile) {
  VersionJSON v;
  auto st = fromJson(Json::parse(R"({"id":"x","arguments":{"game":["--a",{"rules":[],"value":false}]}})"), v);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), R"(неверный аргумент в файле версии: {"rules":[],"value":false})");
  EXPECT_FALSE(fromJson(Json::parse(R"(["not","an","object"])"), v).ok());
}

// Every key the encoder writes is present here, with null for absent records and empty strings or
// zero for unset fields, so a decode followed by an encode can reproduce the text exactly.
const char* kVanilla = R"({
  "id": "1.20.1",
  "inheritsFrom": "",
  "type": "release",
  "mainClass": "net.minecraft.client.main.Main",
  "minecraftArguments": "",
  "arguments": {
    "game": ["--username", "${auth_player_name}",
             {"rules": [{"action": "allow", "os": null, "features": {"is_demo_user": true}}], "value": "--demo"}],
    "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx", "version": "", "arch": ""}, "features": null}],
             "value": ["-XstartOnFirstThread", "-Dorg.lwjgl.util.Debug=false"]}, "-cp", "${classpath}"]
  },
  "assetIndex": {"id": "5", "path": "", "url": "https://x/5.json", "sha1": "aa", "size": 412},
  "assets": "5",
  "downloads": {"client": {"id": "", "path": "", "url": "https://x/client.jar", "sha1": "bb", "size": 23000000}},
  "libraries": [{
    "name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4",
    "url": "",
    "downloads": {"artifact": null, "classifiers": {"natives-windows": {"id": "", "path": "p.jar", "url": "u", "sha1": "cc", "size": 7}}},
    "natives": {"linux": "natives-linux", "windows": "natives-windows"},
    "extract": {"exclude": ["META-INF/"]},
    "rules": [{"action": "allow", "os": null, "features": null}],
    "sha1": "",
    "size": 0,
    "clientreq": false
  }],
  "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17},
  "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}",
                         "file": {"id": "client-1.12.xml", "path": "", "url": "https://x/l.xml", "sha1": "dd", "size": 888}}},
  "jar": ""
})";

// jarVersion is set after decoding to show that it is a derived field: toJson leaves it out, so
// the encoded text still equals the input. Comparing indented text as well checks that keys come
// out in field order.
TEST(VersionFile, EncodesEveryKeyInFieldOrderAndReadsItBack) {
  Json original = Json::parse(kVanilla);
  VersionJSON v;
  ASSERT_TRUE(fromJson(original, v).ok());
  v.jarVersion = "1.20.1";
  Json encoded = toJson(v);
  EXPECT_EQ(encoded, original);
  EXPECT_EQ(jsonIndented(encoded), jsonIndented(original));  // same key order too
  EXPECT_FALSE(encoded.contains("jarVersion"));
}

// Upper and mixed case keys are matched, and an unknown key is ignored. Keys absent from the input
// leave the optional records arguments and logging empty rather than default-filled.
TEST(VersionFile, KeysInAnyLetterCase) {
  VersionJSON v;
  ASSERT_TRUE(fromJson(Json::parse(R"({"MAINCLASS":"M","Libraries":[{"NAME":"a:b:1","ClientReq":true}],
                                       "Downloads":{"client":{"URL":"u","Size":3}},"unknown":1})"),
                       v)
                  .ok());
  EXPECT_EQ(v.mainClass, "M");
  ASSERT_EQ(v.libraries.size(), 1u);
  EXPECT_EQ(v.libraries[0].name, "a:b:1");
  EXPECT_EQ(v.libraries[0].clientreq, true);
  EXPECT_EQ(v.downloads["client"].url, "u");
  EXPECT_EQ(v.downloads["client"].size, 3);
  EXPECT_FALSE(v.arguments.has_value());
  EXPECT_FALSE(v.logging.has_value());
}

}  // namespace
}  // namespace tavro
