/*
 * Tests two functions. lenientJSON turns almost-JSON metadata into text a strict decoder accepts:
 * it drops a leading byte-order mark, removes line comments outside strings, replaces tab, newline
 * and carriage return inside strings with spaces, and drops trailing commas. decodeMetadataJSON
 * parses that text and refuses deep nesting, malformed UTF-8, trailing text and empty input.
 */
#include "modfix/lenient_json.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_impl.h"

namespace tavro {
namespace {

TEST(LenientJson, TurnsAlmostJsonIntoJson) {
  struct Case {
    std::string in, out;
  };
  // Each change keeps the text around it. A comment is cut up to, but not including, its newline.
  // A trailing comma goes while the whitespace after it stays, as in "[1,\t\r\n]" becoming
  // "[1\t\r\n]". A control character in a string becomes exactly one space.
  for (const auto& c : std::vector<Case>{
           {"\xEF\xBB\xBF{\"a\": 1}", "{\"a\": 1}"},
           {"{\"a\": 1, // note\n\"b\": 2}", "{\"a\": 1, \n\"b\": 2}"},
           {"// header\n{}", "\n{}"},
           {"{\"url\": \"https://x.org//y\"}", "{\"url\": \"https://x.org//y\"}"},
           {"{\"d\": \"a\tb\nc\r\"}", "{\"d\": \"a b c \"}"},
           {"{\"q\": \"say \\\"hi\\\" // not a comment\"}", "{\"q\": \"say \\\"hi\\\" // not a comment\"}"},
           {"{\"a\": [1, 2, ], }", "{\"a\": [1, 2 ] }"},
           {"{\"a\": 1,\n  // last\n}", "{\"a\": 1\n  \n}"},
           {"[1,\t\r\n]", "[1\t\r\n]"},
           // Commas inside strings are text, whatever follows them.
           {"{\"d\": \"a, }\"}", "{\"d\": \"a, }\"}"},
           {"{\"d\": \"list: [x, ]\"}", "{\"d\": \"list: [x, ]\"}"},
           // Block comments and unquoted keys are left for the decoder to refuse.
           {"{/* c */ a: 1}", "{/* c */ a: 1}"},
           // Unterminated string and a trailing backslash do not run past the end.
           {"{\"a\": \"x\\", "{\"a\": \"x\\"},
           {"\"", "\""},
       })
    EXPECT_EQ(lenientJSON(c.in), c.out) << c.in;
}

TEST(LenientJson, DecodeRefusesAbsurdNestingAndInvalidText) {
  // A depth of 50 is accepted and 101 is refused, so the nesting limit lies between them.
  EXPECT_TRUE(decodeMetadataJSON(std::string(50, '[') + std::string(50, ']')));
  for (std::string bad : {std::string(101, '[') + std::string(101, ']'), std::string(1 << 20, '['),
                          std::string(300000, '{') + "\"a\":", std::string("{\"id\": \"\xC3\x28\"}"),
                          std::string("{\"id\": 1} trailing"), std::string("")}) {
    EXPECT_FALSE(decodeMetadataJSON(bad)) << bad.substr(0, 40);
  }
  auto ok = decodeMetadataJSON("{\"a\": {\"b\": [1, \"x\"]}}");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["a"]["b"][1], "x");
}

}  // namespace
}  // namespace tavro
