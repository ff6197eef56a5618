// Verified parallel downloads against the fake service over real HTTP.
#include "remote/downloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "core/utf8_path.h"
#include "fakes/catalog_answers.h"
#include "fakes/fake_service.h"
#include "fakes/temp_dir.h"
#include "remote/json_request.h"
#include "tasks/task.h"
#include "util/ids.h"

namespace tavro {
namespace {

using testing::FakeService;
using testing::TempDir;

class Downloads : public ::testing::Test {
 protected:
  void SetUp() override { clock::setSpeed(1000); }
  void TearDown() override { clock::reset(); }

  DL job(const std::string& name, const std::string& content, bool withHash = true) {
    svc.file("/f/" + name, content);
    return DL{svc.url() + "/f/" + name, pathToUtf8(dir / name), withHash ? sha1Hex(content) : "", 0, false, {}};
  }
  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      if (pathToUtf8(e.path()).find(".part") != std::string::npos) out.push_back(pathToUtf8(e.path()));
    return out;
  }

  Context ctx = Context::background();
  FakeService svc;
  TempDir dir;
  Task task{"t", "title", Context::background()};
};

TEST_F(Downloads, FileValid) {
  auto p = dir.write("a.bin", "hello");
  auto empty = dir.write("empty.bin", "");
  std::string good = sha1Hex("hello");
  struct Case {
    std::filesystem::path path;
    std::string sha1;
    int64_t size;
    bool check, want;
  } cases[] = {
      {p, good, 5, true, true},          {p, "", 0, true, true},
      {p, sha1Hex("other"), 0, false, true},  // size-only check
      {p, sha1Hex("other"), 0, true, false},  {p, good, 6, false, false},
      {empty, "", 0, false, true},       {empty, "", 3, false, false},
      {dir.path(), "", 0, false, false}, {dir / "missing", "", 0, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fileValid(ctx, c.path, c.sha1, c.size, c.check), c.want) << c.path << " " << c.size << " " << c.check;
  // Digests compare without regard to letter case.
  std::string upper = good;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(fileValid(ctx, p, upper, 5, true));
}

TEST_F(Downloads, BatchSkipsValidDuplicateAndEmptyJobs) {
  std::vector<DL> jobs = {job("a.bin", "aaa"), job("b.bin", "bbb")};
  std::vector<DL> again = jobs;
  ASSERT_TRUE(downloadAll(ctx, &task, "Файлы", jobs, true).ok());
  EXPECT_EQ(svc.count(), 2u);
  EXPECT_EQ(task.view().message, "Файлы: 2 из 2");
  EXPECT_EQ(task.view().percent, 100);

  // Everything already valid: no request and no progress.
  svc.clearRecords();
  Task quiet{"q", "quiet", Context::background()};
  ASSERT_TRUE(downloadAll(ctx, &quiet, "Файлы", again, true).ok());
  EXPECT_EQ(svc.count(), 0u);
  EXPECT_EQ(quiet.view().message, "");

  // Paths that differ only in letter case: the first job wins. An empty URL is skipped.
  DL upper = job("C.bin", "ccc");
  DL lower = job("c.bin", "different");
  lower.Path = pathToUtf8(dir / "C.BIN");
  DL noUrl{"", pathToUtf8(dir / "d.bin"), "", 0, false, {}};
  ASSERT_TRUE(downloadAll(ctx, nullptr, "x", {upper, lower, noUrl}, false).ok());
  EXPECT_EQ(svc.count(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir / "d.bin"));
}

TEST_F(Downloads, ChecksumMismatchIsRetriedThenFails) {
  DL bad = job("bad.jar", "actual");
  bad.SHA1 = sha1Hex("expected");
  auto st = downloadAll(ctx, nullptr, "x", {bad}, true);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "bad.jar: контрольная сумма не совпала: bad.jar");
  EXPECT_EQ(svc.count(), 4u);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.jar"));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Downloads, Sha512IsCheckedInsteadOfSha1WhenGiven) {
  DL right = job("right.jar", "actual");
  right.SHA1 = sha1Hex("expected");  // not looked at beside a SHA-512
  right.SHA512 = sha512Hex("actual");
  DL wrong = job("wrong.jar", "actual");
  wrong.SHA512 = sha512Hex("expected");
  ASSERT_TRUE(downloadAll(ctx, nullptr, "x", {right}, false).ok());
  auto st = downloadAll(ctx, nullptr, "x", {wrong}, true);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "wrong.jar: контрольная сумма не совпала: wrong.jar");
  EXPECT_FALSE(std::filesystem::exists(dir / "wrong.jar"));
  EXPECT_TRUE(leftovers().empty());
}

// Addresses come from catalogues and pack files: a redirect never leads to another protocol
// (here an FTP session with the same service).
TEST_F(Downloads, RedirectsStayOnTheWeb) {
  const std::string host = "127.0.0.1:" + std::to_string(svc.port());
  svc.answer("GET /moved", {302, "", "text/plain", {{"Location", "ftp://" + host + "/x"}}});
  int before = svc.connectionsAccepted();
  DL moved{svc.url() + "/moved", pathToUtf8(dir / "moved.jar"), "", 0, false, {}};
  EXPECT_FALSE(downloadFile(ctx, moved).ok());
  EXPECT_EQ(svc.connectionsAccepted(), before + 1);  // the redirect's own request only
  EXPECT_FALSE(std::filesystem::exists(dir / "moved.jar"));
}

TEST_F(Downloads, OptionalAndRequiredNotFound) {
  DL gone{svc.url() + "/missing", pathToUtf8(dir / "gone.jar"), "", 0, true, {}};
  ASSERT_TRUE(downloadAll(ctx, nullptr, "x", {gone, job("ok.jar", "ok")}, true).ok());
  EXPECT_EQ(svc.count("GET /missing"), 1u);  // a 404 is not retried

  // A required 404 stops the batch: the 11 slow transfers already running are cancelled and
  // none of the rest is started.
  svc.clearRecords();
  std::vector<DL> jobs;
  gone.Optional = false;
  jobs.push_back(gone);
  for (int i = 0; i < 40; ++i) {
    jobs.push_back(job("slow" + std::to_string(i), "x"));
    svc.answer("GET /f/slow" + std::to_string(i), {200, "x", "application/octet-stream", {}, std::chrono::milliseconds(300)});
  }
  svc.answer("GET /missing", {404, "nope"});
  auto st = downloadAll(ctx, nullptr, "x", jobs, true);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "gone.jar: сервер ответил 404 (127.0.0.1:" + std::to_string(svc.port()) + "/missing)");
  EXPECT_LE(svc.count(), 12u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Downloads, WorkersAndConnections) {
  EXPECT_EQ(downloadWorkers(3), 3u);
  EXPECT_EQ(downloadWorkers(12), 12u);
  EXPECT_EQ(downloadWorkers(1000), 12u);

  std::vector<DL> jobs;
  for (int i = 0; i < 1000; ++i) jobs.push_back(job("n/" + std::to_string(i), "content " + std::to_string(i)));
  ASSERT_TRUE(downloadAll(ctx, &task, "Объекты", jobs, true).ok());
  EXPECT_EQ(svc.count(), 1000u);
  EXPECT_LE(svc.connectionsAccepted(), 12);
  EXPECT_EQ(task.view().message, "Объекты: 1000 из 1000");
}

TEST_F(Downloads, CancelStopsTheBatch) {
  std::vector<DL> jobs;
  for (int i = 0; i < 30; ++i) {
    DL j = job("c" + std::to_string(i), "x");
    svc.answer("GET /f/c" + std::to_string(i), {200, "x", "application/octet-stream", {}, std::chrono::milliseconds(50)});
    jobs.push_back(j);
  }
  Context c = ctx.withCancel();
  std::thread canceller([&] {
    while (svc.count() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    c.cancel();
  });
  auto st = downloadAll(c, nullptr, "x", jobs, true);
  canceller.join();
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(st.error().isCanceled());
  EXPECT_LT(svc.count(), 30u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Downloads, StalledTransferFailsAsRetryable) {
  std::string content(64 * 1024, 's');
  svc.stall("/f/stalled", content, 1000);
  DL j{svc.url() + "/f/stalled", pathToUtf8(dir / "stalled"), sha1Hex(content), 0, false, {}};
  Context c = ctx.withCancel();  // ends the transfer should it hang after all
  auto once = std::async(std::launch::async, [&] { return downloadOnce(c, j); });
  // The clock moves only once the request has arrived: moved earlier, it would end a
  // connection that is still being made (slow under Wine) before anything was asked for.
  for (int i = 0; i < 1000 && svc.count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Minutes pass on the program's clock while nothing more arrives. (The test cannot see
  // when the first bytes have reached the client, so it keeps the clock moving.)
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    clock::advance(std::chrono::seconds(61));
    ended = once.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready;
  }
  if (!ended) c.cancel();
  ASSERT_TRUE(ended) << "a stalled transfer hangs";
  Status st = once.get();
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(retryable(st.error())) << st.error().text();
  EXPECT_EQ(st.error().text(), "Get \"" + j.URL + "\": nothing received for 60 s");
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(svc.count(), 1u);
}

#ifndef _WIN32
// Resident memory from /proc; Linux only.
long rssKB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TEST_F(Downloads, LargeFileStreamsToDisk) {
  const uint64_t size = uint64_t{1} << 30;
  svc.stream("/big", size, 'z');
  long before = rssKB();
  DL big{svc.url() + "/big", pathToUtf8(dir / "big.bin"), FakeService::streamSHA1(size, 'z'),
         static_cast<int64_t>(size), false, {}};
  auto st = downloadFile(ctx, big);
  long after = rssKB();
  ASSERT_TRUE(st.ok()) << st.error().text();
  EXPECT_EQ(std::filesystem::file_size(dir / "big.bin"), size);
  EXPECT_LT(after - before, 50 * 1024) << "resident memory grew by " << (after - before) << " KiB";
}
#endif

}  // namespace
}  // namespace tavro
