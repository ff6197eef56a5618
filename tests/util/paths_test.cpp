/*
 * Checks safeJoin and joinSegment. safeJoin treats both slash kinds as separators and normalizes
 * the result. It refuses paths that are empty, absolute, drive- or colon-qualified, or that
 * resolve to the base itself or outside it. joinSegment accepts one plain name only. A UTF-8 round
 * trip through fs::path is checked too.
 */
#include "util/paths.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

namespace fs = std::filesystem;

TEST(SafeJoinTest, RefusesPathsThatLeaveTheBase) {
  const fs::path base = "/data/inst";
  // "", ".", "./" and "a/.." all resolve to the base itself and are refused like escapes;
  // "..\\evil.txt" shows that backslash counts as a separator.
  for (std::string_view rel : {"", "/etc/passwd", "\\\\server\\share", "C:/x", "a/b:stream", "a/../../x", "..",
                               "a/..", ".", "./", "..\\evil.txt", "a/../../other/x"}) {
    auto r = safeJoin(base, rel);
    EXPECT_FALSE(r.ok()) << "accepted " << quote(rel);
  }
}

TEST(SafeJoinTest, RefusalQuotesThePathWithSlashes) {
  // The message shows the path with backslashes turned into slashes and inner quotes escaped.
  auto r = safeJoin("/data", "..\\evil \"x\".txt");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "недопустимый путь: \"../evil \\\"x\\\".txt\"");
}

TEST(SafeJoinTest, AcceptsPathsInsideTheBase) {
  struct Case {
    fs::path base;
    std::string_view rel;
    fs::path want;
  };
  // Only the normalized result is compared with the base, so "a/../../inst/x" becomes /data/inst/x
  // and passes. "..x" is an ordinary name, and a trailing slash or a "." in the base is dropped.
  for (const auto& c : std::vector<Case>{
           {"/data/inst", "a/b.txt", "/data/inst/a/b.txt"},
           {"/data/inst", "a/./b", "/data/inst/a/b"},
           {"/data/inst", "a\\b\\c.txt", "/data/inst/a/b/c.txt"},
           {"/data/inst", "a/../b", "/data/inst/b"},
           {"/data/inst", "dir/", "/data/inst/dir"},
           {"/data/inst/", "x", "/data/inst/x"},
           {"/data/./inst", "x", "/data/inst/x"},
           {"rel/base", "x/y", "rel/base/x/y"},
           {"/data/inst", "..x/y", "/data/inst/..x/y"},
           {"/data/inst", "a/../../inst/x", "/data/inst/x"},  // climbs out and back in
       }) {
    auto r = safeJoin(c.base, c.rel);
    ASSERT_TRUE(r.ok()) << c.rel << ": " << r.error().text();
    EXPECT_EQ(*r, c.want) << c.rel;
  }
}

TEST(SafeSegmentTest, OneNameThatStaysInItsFolder) {
  for (std::string_view ok : {"1.20.1", "1.14 Pre-Release 1", "fabric-loader-0.16.14-1.20.1", "..x", "Мир 🌍", "a.b"})
    EXPECT_TRUE(isSafeSegment(ok)) << ok;
  // Refused: empty or all-dot names, any separator, a drive colon, a trailing dot or space,
  // characters reserved on Windows, NUL and tab.
  for (std::string_view bad : std::initializer_list<std::string_view>{"", ".", "..", "...", "a/b", "/abs", "a\\b", "..\\x", "C:x", "x.", "x ", "a<b", "a|b",
                               "a?", "a*", "a\"b", std::string_view("a\0b", 3), "tab\there"})
    EXPECT_FALSE(isSafeSegment(bad)) << quote(bad);
}

TEST(SafeSegmentTest, JoinRefusesWithTheNameQuoted) {
  auto ok = joinSegment("/data/runtime", "java-runtime-gamma");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, fs::path("/data/runtime/java-runtime-gamma"));
  auto bad = joinSegment("/data/runtime", "../x");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "недопустимый идентификатор: \"../x\"");
}

TEST(PathUtf8Test, RoundTripsNonAsciiNames) {
  // The slash stays a separator, so filename() yields only the part after it.
  const std::string name = "Мир/世界.zip";
  fs::path p = pathFromUtf8(name);
  EXPECT_EQ(pathToUtf8(p), name);
  EXPECT_EQ(pathToUtf8(p.filename()), "世界.zip");
}

}  // namespace
}  // namespace tavro
