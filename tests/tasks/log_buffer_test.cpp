/*
 * Checks that LogBuffer keeps a bounded window of lines numbered from the first line ever added,
 * cuts any line longer than 4000 characters, and joins its last lines for Tail.
 */
#include "tasks/log_buffer.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(LogBufferTest, CutsOverlongLines) {
  // A capacity of 10 is well above the two lines added, so only the cut is in play. The
  // 4000-character line stays whole; the 5000-character one keeps 4000 characters plus "…".
  LogBuffer b(10);
  b.Add(std::string(4000, 'a'));
  b.Add(std::string(5000, 'b'));
  auto c = b.Since(0);
  ASSERT_EQ(c.lines.size(), 2u);
  EXPECT_EQ(c.lines[0], std::string(4000, 'a'));
  EXPECT_EQ(c.lines[1], std::string(4000, 'b') + "…");
}

TEST(LogBufferTest, SlidesWithAbsoluteNumbering) {
  LogBuffer b(3000);
  for (int i = 0; i < 3500; ++i) b.Add("line " + std::to_string(i));

  struct Case {
    int64_t n;
    size_t count;
    std::string front;
  };
  for (Case c : {Case{0, 3000, "line 500"}, Case{-5, 3000, "line 500"}, Case{500, 3000, "line 500"},
                 Case{3499, 1, "line 3499"}, Case{3500, 0, ""}, Case{9999, 0, ""}}) {
    SCOPED_TRACE(c.n);
    auto chunk = b.Since(c.n);
    EXPECT_EQ(chunk.next, 3500);
    ASSERT_EQ(chunk.lines.size(), c.count);
    if (c.count) {
      EXPECT_EQ(chunk.lines.front(), c.front);
      EXPECT_EQ(chunk.lines.back(), "line 3499");
    }
  }
}

TEST(LogBufferTest, Tail) {
  LogBuffer b(100);
  // An empty buffer gives "". A count larger than the buffer returns every line, and each line
  // ends with a newline.
  EXPECT_EQ(b.Tail(5), "");
  for (const char* l : {"a", "b", "c"}) b.Add(l);
  EXPECT_EQ(b.Tail(10), "a\nb\nc\n");
  EXPECT_EQ(b.Tail(2), "b\nc\n");
  EXPECT_EQ(b.Tail(0), "");
}

}  // namespace
}  // namespace tavro
