/*
 * Table test of defaultMemoryMB. Totals of 16000 MB and up give 6144, 8000 up to 15999 give 4096,
 * 6000 up to 7999 give 3072, and anything lower gives 2048.
 */
#include "app/memory.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(Memory, DefaultGameMemory) {
  struct Case {
    int total, want;
  } cases[] = {{32000, 6144}, {16000, 6144}, {15999, 4096}, {8192, 4096}, {8000, 4096},
               {7999, 3072},  {6000, 3072},  {5999, 2048}, {1024, 2048}};
  for (auto c : cases) EXPECT_EQ(defaultMemoryMB(c.total), c.want) << c.total;
}

}  // namespace
}  // namespace tavro
