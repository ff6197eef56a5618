// server.properties reading and writing: the line rules, both escape directions and the
// promise that untouched lines stay byte for byte.
#include "servers/properties.h"

#include <gtest/gtest.h>

#include "fakes/temp_dir.h"
#include "util/file_io.h"

namespace tavro {
namespace {

using testing::TempDir;

// As a Windows vanilla 1.21 server writes it on first start (CRLF, a generated date line,
// an escaped colon in level-type).
const char* kVanilla =
    "#Minecraft server properties\r\n"
    "#Tue Dec 15 21:04:11 MSK 2026\r\n"
    "accepts-transfers=false\r\n"
    "allow-flight=false\r\n"
    "allow-nether=true\r\n"
    "broadcast-console-to-ops=true\r\n"
    "broadcast-rcon-to-ops=true\r\n"
    "bug-report-link=\r\n"
    "difficulty=easy\r\n"
    "enable-command-block=false\r\n"
    "enable-jmx-monitoring=false\r\n"
    "enable-query=false\r\n"
    "enable-rcon=false\r\n"
    "enable-status=true\r\n"
    "enforce-secure-profile=true\r\n"
    "enforce-whitelist=false\r\n"
    "entity-broadcast-range-percentage=100\r\n"
    "force-gamemode=false\r\n"
    "function-permission-level=2\r\n"
    "gamemode=survival\r\n"
    "generate-structures=true\r\n"
    "generator-settings={}\r\n"
    "hardcore=false\r\n"
    "hide-online-players=false\r\n"
    "initial-disabled-packs=\r\n"
    "initial-enabled-packs=vanilla\r\n"
    "level-name=world\r\n"
    "level-seed=\r\n"
    "level-type=minecraft\\:normal\r\n"
    "log-ips=true\r\n"
    "max-chained-neighbor-updates=1000000\r\n"
    "max-players=20\r\n"
    "max-tick-time=60000\r\n"
    "max-world-size=29999984\r\n"
    "motd=A Minecraft Server\r\n"
    "network-compression-threshold=256\r\n"
    "online-mode=true\r\n"
    "op-permission-level=4\r\n"
    "pause-when-empty-seconds=60\r\n"
    "player-idle-timeout=0\r\n"
    "prevent-proxy-connections=false\r\n"
    "pvp=true\r\n"
    "query.port=25565\r\n"
    "rate-limit=0\r\n"
    "rcon.password=\r\n"
    "rcon.port=25575\r\n"
    "region-file-compression=deflate\r\n"
    "require-resource-pack=false\r\n"
    "resource-pack=\r\n"
    "resource-pack-id=\r\n"
    "resource-pack-prompt=\r\n"
    "resource-pack-sha1=\r\n"
    "server-ip=\r\n"
    "server-port=25565\r\n"
    "simulation-distance=10\r\n"
    "spawn-protection=16\r\n"
    "sync-chunk-writes=true\r\n"
    "text-filtering-config=\r\n"
    "text-filtering-version=0\r\n"
    "use-native-transport=true\r\n"
    "view-distance=10\r\n"
    "white-list=false\r\n";

// Each case gives a raw line and the key, the undecoded value and the property flag that
// splitPropLine must return. Spaces around the key and value are trimmed, as is a trailing CR. The
// first unescaped '=' or ':' splits the line, so "a:b=c" has key "a" and value "b=c". Escaped
// separators stay in the key, still escaped. A line with no separator is a key with an empty
// value. Blank lines, and lines whose first non-space character is '#' or '!', are not properties.
TEST(Properties, SplitLine) {
  struct Case {
    std::string line, key, raw;
    bool prop;
  };
  std::vector<Case> cases = {
      {"a=b", "a", "b", true},
      {"  key  =  value with spaces  \r", "key", "value with spaces", true},
      {"a:b=c", "a", "b=c", true},
      {"a\\=b=c", "a\\=b", "c", true},
      {"a\\:b:c", "a\\:b", "c", true},
      {"lonely", "lonely", "", true},
      {"   ", "", "", false},
      {"# comment=1", "", "", false},
      {"  ! bang", "", "", false},
      {"k=", "k", "", true},
  };
  for (const auto& c : cases) {
    PropLine p = splitPropLine(c.line);
    EXPECT_EQ(p.isProperty, c.prop) << c.line;
    EXPECT_EQ(p.key, c.key) << c.line;
    EXPECT_EQ(p.raw, c.raw) << c.line;
  }
}

TEST(Properties, EscapesBothWays) {
  struct Case {
    std::string value, escaped;
  };
  std::vector<Case> cases = {
      {"Мой сервер", "\\u041c\\u043e\\u0439 \\u0441\\u0435\\u0440\\u0432\\u0435\\u0440"},
      {"a=b:c\\d", "a\\=b\\:c\\\\d"},
      {"line1\nline2", "line1\\nline2"},
      {"tab\there", "tab\there"},
      {"😀", "\\ud83d\\ude00"},
      {"§6gold~\x7f", "\\u00a76gold~\\u007f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeProp(c.value), c.escaped) << c.value;
    EXPECT_EQ(unescapeProp(c.escaped), c.value) << c.escaped;
  }
  struct Read {
    std::string raw, value;
  };
  std::vector<Read> reads = {
      {"\\t\\n", "\t\n"},
      {"\\u041C", "М"},
      {"\\ud83d", "\xEF\xBF\xBD"},               // high surrogate alone
      {"\\ude00x", "\xEF\xBF\xBDx"},             // low surrogate alone
      {"\\ud83dabc", "\xEF\xBF\xBD" "abc"},      // high surrogate, no escape after it
      {"\\u12", "u12"},                          // too short
      {"\\uzzzz1", "uzzzz1"},                    // not hexadecimal
      {"end\\", "end\\"},
      {"\\q\\:\\=", "q:="},
  };
  for (const auto& r : reads) EXPECT_EQ(unescapeProp(r.raw), r.value) << r.raw;
}

// Writing into the CRLF file must change only the motd line and append the new keys; every other
// byte, including the comment lines and CRLF endings, has to come back unchanged.
TEST(Properties, VanillaFileKeptWhereUntouched) {
  TempDir dir;
  auto file = dir.write("server.properties", kVanilla);
  ASSERT_TRUE(writeProperties(file, {{"motd", "Дом 😀"}, {"zz-new", "1"}, {"aa-new", "x=y"}}, PropMode::java));
  std::string want = kVanilla;
  // 25 is the length of "motd=A Minecraft Server\r\n"; the rewritten line is escaped and ends in a
  // bare LF rather than the CRLF it replaced.
  want.replace(want.find("motd=A Minecraft Server\r\n"), 25, "motd=\\u0414\\u043e\\u043c \\ud83d\\ude00\n");
  // New keys are appended after the last line in sorted key order, so aa-new precedes zz-new, with
  // the '=' in its value escaped.
  want += "aa-new=x\\=y\nzz-new=1\n";
  EXPECT_EQ(readFile(file).value(), want);

  // Reading back decodes escapes, so level-type's "minecraft\:normal" yields "minecraft:normal",
  // and comment lines produce no keys.
  auto props = readProperties(file);
  EXPECT_EQ(props["motd"], "Дом 😀");
  EXPECT_EQ(props["level-type"], "minecraft:normal");
  EXPECT_EQ(props["aa-new"], "x=y");
  EXPECT_EQ(props["generator-settings"], "{}");
  EXPECT_EQ(props.count("#Minecraft server properties"), 0u);
}

// Each case starts from `before`, where an empty string means no file, and compares the exact
// bytes written. A new file gets sorted keys, and blank lines at the end are dropped. A replaced
// line becomes key=value with LF while other lines keep CRLF, and every repeat of a key is
// replaced. Bedrock mode writes values unescaped but turns a newline into a space, and a non-ASCII
// key is written unescaped.
TEST(Properties, WriteRules) {
  struct Case {
    std::string name, before;
    Properties values;
    PropMode mode;
    std::string after;
  };
  std::vector<Case> cases = {
      {"missing file", "", {{"b", "2"}, {"a", "1"}}, PropMode::java, "a=1\nb=2\n"},
      {"trailing blank lines cut", "a=0\r\n\r\n\n", {{"a", "1"}}, PropMode::java, "a=1\n"},
      {"comment and CRLF kept", "# c\r\n\r\nx = 1\r\ny=2\r\n", {{"x", "9"}}, PropMode::java, "# c\r\n\r\nx=9\ny=2\r\n"},
      {"every repeat replaced", "k=1\nk=2\n", {{"k", "3"}}, PropMode::java, "k=3\nk=3\n"},
      {"bedrock plain", "server-name=a\n", {{"server-name", "Мир\nдва\\x"}}, PropMode::bedrock,
       "server-name=Мир два\\x\n"},
      {"key written as given", "", {{"Ключ", "v"}}, PropMode::java, "Ключ=v\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto file = dir.path() / "server.properties";
    if (!c.before.empty()) dir.write("server.properties", c.before);
    ASSERT_TRUE(writeProperties(file, c.values, c.mode)) << c.name;
    EXPECT_EQ(readFile(file).value(), c.after) << c.name;
  }
}

TEST(Properties, BedrockValuesReadAsWritten) {
  TempDir dir;
  auto file = dir.path() / "server.properties";
  ASSERT_TRUE(writeProperties(file, {{"level-name", "C:\\worlds\\u0041"}}, PropMode::bedrock));
  EXPECT_EQ(readProperties(file, PropMode::bedrock)["level-name"], "C:\\worlds\\u0041");
  EXPECT_TRUE(readProperties(dir.path() / "none").empty());
}

}  // namespace
}  // namespace tavro
