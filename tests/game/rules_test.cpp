// Rule evaluation against the facts of a machine.
#include "game/rules.h"

#include <gtest/gtest.h>

#include "core/json_fields.h"

namespace tavro {
namespace {

// Parses a JSON rule array with the shared field reader. EXPECT_TRUE rather than ASSERT lets a
// parse failure be reported while the caller still gets the vector, so the case that failed is
// also named by its own checks.
std::vector<Rule> rules(const char* text) {
  std::vector<Rule> out;
  EXPECT_TRUE(readJsonValue(Json::parse(text), out).ok());
  return out;
}

TEST(Rules, AllowedOnWindowsAndLinux) {
  const OsFacts windows = windowsOsFacts();
  // Fixed Linux facts give every case the same result on any host. The version begins with "6.",
  // which the "^6\\." case matches and the Windows "^10\\." case does not.
  const OsFacts linux{"linux", "x86_64", "6.1.0-13-amd64", ":"};
  struct Case {
    const char* rules;
    bool onWindows, onLinux;
  } cases[] = {
      {R"([])", true, true},
      {R"([{"action":"allow"}])", true, true},
      {R"([{"action":"disallow"}])", false, false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true, true},
      {R"([{"action":"allow","os":{"name":"osx"}}])", false, false},
      {R"([{"action":"allow","os":{"name":"linux"}}])", false, true},
      {R"([{"action":"disallow","os":{"name":"osx"}}])", false, false},  // nothing matches
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", false, true},  // last match decides
      {R"([{"action":"allow","os":{"name":"windows","arch":"x86"}}])", false, false},
      {R"([{"action":"allow","os":{"name":"windows","arch":"x86_64"}}])", true, false},
      {R"([{"action":"allow","os":{"arch":"x86_64"}}])", true, true},
      {R"([{"action":"allow","os":{"name":"windows","version":"^10\\."}}])", true, false},
      {R"([{"action":"allow","os":{"version":"^6\\."}}])", false, true},
      {R"([{"action":"allow","os":{"version":"("}}])", false, false},  // does not compile
      {R"([{"action":"allow","features":{"is_demo_user":true}}])", false, false},
      {R"([{"action":"allow","features":{"has_custom_resolution":false}}])", true, true},
      {R"([{"Action":"allow","OS":{"Name":"osx"}}])", false, false},  // keys in any case
  };
  // Every case runs with an empty feature set. So a rule that needs is_demo_user true never
  // matches, while one that needs has_custom_resolution false does. The cases show that an empty
  // list allows, but a non-empty list in which no rule matches disallows.
  for (const auto& c : cases) {
    auto rs = rules(c.rules);
    EXPECT_EQ(rulesAllow(rs, {}, windows), c.onWindows) << c.rules;
    EXPECT_EQ(rulesAllow(rs, {}, linux), c.onLinux) << c.rules;
  }
}

// The feature map passed in, not the OS facts, decides a feature condition: the same rule matches
// only when is_demo_user is true in that map.
TEST(Rules, FeaturesComparedWithTheGivenSet) {
  Rule demo = rules(R"([{"action":"allow","features":{"is_demo_user":true}}])")[0];
  EXPECT_TRUE(ruleMatches(demo, {{"is_demo_user", true}}, windowsOsFacts()));
  EXPECT_FALSE(ruleMatches(demo, {{"is_demo_user", false}}, windowsOsFacts()));
}

// Checks facts read from the machine running the test. The separator is ";" only on Windows, and
// the version string must be filled on the other systems.
TEST(Rules, HostFacts) {
  const OsFacts host = hostOsFacts();
#ifdef _WIN32
  EXPECT_EQ(host.name, "windows");
  EXPECT_EQ(host.classpathSeparator, ";");
#else
  EXPECT_TRUE(host.name == "linux" || host.name == "osx") << host.name;
  EXPECT_EQ(host.classpathSeparator, ":");
  EXPECT_FALSE(host.version.empty());
#endif
  EXPECT_FALSE(host.arch.empty());
}

}  // namespace
}  // namespace tavro
