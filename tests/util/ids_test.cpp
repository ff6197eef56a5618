#include "util/ids.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <future>

#include "fakes/temp_dir.h"

namespace tavro {
namespace {

const Context ctx = Context::background();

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
  auto sha1 = fileSHA1(ctx, path);
  ASSERT_TRUE(sha1.ok()) << sha1.error().text();
  EXPECT_EQ(*sha1, sha1Hex(content));
  auto sha256 = fileSHA256(ctx, path);
  ASSERT_TRUE(sha256.ok());
  EXPECT_EQ(*sha256, sha256Hex(content));
}

TEST(DigestTest, MissingFileIsAnError) {
  testing::TempDir dir;
  auto r = fileSHA1(ctx, dir / "none.jar");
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

#ifndef _WIN32
// Needs a named pipe that blocks its reader (mkfifo).
TEST(DigestTest, CancellationStopsBetweenChunks) {
  // A pipe hands out what has been written so far and then blocks: a digest that did not
  // look at its context between chunks would wait here for the end of the data.
  testing::TempDir dir;
  auto fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto oldPipeHandler = signal(SIGPIPE, SIG_IGN);  // the digest may close its end first
  Context c = Context::background().withCancel();
  auto digest = std::async(std::launch::async, [&] { return fileSHA1(c, fifo); });
  int out = open(fifo.c_str(), O_WRONLY);  // waits for the digest to open its end
  ASSERT_GE(out, 0);
  const std::string chunk(1 << 20, 'x');  // one read of the digest
  ASSERT_EQ(write(out, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
  c.cancel();
  (void)!write(out, chunk.data(), chunk.size());  // wakes a digest already waiting for more
  bool ended = digest.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  close(out);  // lets a digest that kept reading finish
  signal(SIGPIPE, oldPipeHandler);
  ASSERT_TRUE(ended) << "the digest kept reading after the cancellation";
  auto r = digest.get();
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().isCanceled());
}
#endif

}  // namespace
}  // namespace tavro
