#include "util/ids.h"

#include <gtest/gtest.h>

#include "fakes/temp_dir.h"

namespace tavro {
namespace {

TEST(RandIDTest, LowerHexOfRequestedLength) {
  for (int n : {3, 6, 16}) {
    std::string id = randID(n);
    EXPECT_EQ(id.size(), 2u * n);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
  EXPECT_NE(randID(16), randID(16));
  EXPECT_EQ(randID(0), "");
}

TEST(DigestTest, KnownValues) {
  EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(DigestTest, FileDigestsMatchInMemoryOnes) {
  testing::TempDir dir;
  // Larger than one read buffer, so the digest spans several chunks.
  std::string content;
  for (int i = 0; content.size() < (2u << 20) + 12345; ++i) content += std::to_string(i) + ",";
  auto path = dir.write("big.bin", content);
  auto sha1 = fileSHA1(path);
  ASSERT_TRUE(sha1.ok()) << sha1.error().text();
  EXPECT_EQ(*sha1, sha1Hex(content));
  auto sha256 = fileSHA256(path);
  ASSERT_TRUE(sha256.ok());
  EXPECT_EQ(*sha256, sha256Hex(content));
}

TEST(DigestTest, MissingFileIsAnError) {
  testing::TempDir dir;
  auto r = fileSHA1(dir / "none.jar");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().text().find("none.jar"), std::string::npos) << r.error().text();
}

TEST(Base64Test, KnownValues) {
  struct Case {
    std::string_view in, want;
  };
  for (const auto& c : std::vector<Case>{
           {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}}) {
    EXPECT_EQ(base64Std(c.in), c.want) << c.in;
  }
}

TEST(Base64Test, LongInputAcrossChunksHasNoInnerPadding) {
  std::string in((3u << 20) + 1, 'x');
  std::string out = base64Std(in);
  EXPECT_EQ(out.size(), (in.size() + 2) / 3 * 4);
  EXPECT_EQ(out.find('='), out.size() - 2);
}

}  // namespace
}  // namespace tavro
