#include "util/paths.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

namespace fs = std::filesystem;

TEST(SafeJoinTest, RefusesPathsThatLeaveTheBase) {
  const fs::path base = "/data/inst";
  for (std::string_view rel : {"", "/etc/passwd", "\\\\server\\share", "C:/x", "a/b:stream", "a/../../x", "..",
                               "a/..", ".", "./", "..\\evil.txt", "a/../../other/x"}) {
    auto r = safeJoin(base, rel);
    EXPECT_FALSE(r.ok()) << "accepted " << quote(rel);
  }
}

TEST(SafeJoinTest, RefusalQuotesThePathWithSlashes) {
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

TEST(PathUtf8Test, RoundTripsNonAsciiNames) {
  const std::string name = "Мир/世界.zip";
  fs::path p = pathFromUtf8(name);
  EXPECT_EQ(pathToUtf8(p), name);
  EXPECT_EQ(pathToUtf8(p.filename()), "世界.zip");
}

}  // namespace
}  // namespace tavro
