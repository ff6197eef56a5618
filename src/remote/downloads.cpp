#include "remote/downloads.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

#include "core/strings.h"
#include "platform/crypto.h"
#include "remote/http_batch.h"
#include "remote/json_request.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/ids.h"
#include "util/paths.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

std::string lowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string baseName(const std::string& path) { return pathToUtf8(pathFromUtf8(path).filename()); }

}  // namespace

bool fileValid(const Context& ctx, const fs::path& path, const std::string& sha1, int64_t size, bool checkHash) {
  // One file-system query: file_size fails for missing files and for folders alike.
  std::error_code ec;
  auto actual = static_cast<int64_t>(fs::file_size(path, ec));
  if (ec) return false;
  if (size > 0 && actual != size) return false;
  if (actual == 0 && size != 0) return false;
  if (!checkHash || sha1.empty()) return true;
  auto digest = fileSHA1(ctx, path);
  return digest && equalFold(*digest, sha1);
}

namespace {

// The destination side of one transfer: the body goes to a temporary file beside the
// destination and through the digest; finish() checks both and gives the file its name. A
// transfer that is dropped before it finishes leaves nothing behind.
class FileTransfer {
 public:
  explicit FileTransfer(const DL& job)
      : job_(job),
        dest_(pathFromUtf8(job.Path)),
        tmp_(pathFromUtf8(job.Path + ".part" + randID(3))),
        // One digest per transfer: the stronger one when both are known (hashing every byte
        // twice cost a modpack's download a third of its time).
        expected_(job.SHA512.empty() ? job.SHA1 : job.SHA512),
        digest_(job.SHA512.empty() ? platform::DigestKind::sha1 : platform::DigestKind::sha512) {}
  ~FileTransfer() { discard(); }
  FileTransfer(const FileTransfer&) = delete;
  FileTransfer& operator=(const FileTransfer&) = delete;

  // Takes body bytes; false stops the transfer (the write error is kept for finish).
  bool write(std::string_view chunk) {
    Status st = out_ ? Status{} : open();
    if (st) st = out_->write(chunk);
    if (!st) {
      writeErr_ = st.error();
      return false;
    }
    if (!expected_.empty()) digest_.update(chunk);
    return true;
  }

  // Ends the transfer with the exchange's outcome.
  Status finish(const Result<int>& status) {
    if (writeErr_) return discard(*writeErr_);
    if (!status) return discard(status.error());
    if (*status != 200) return discard(httpError({*status, job_.URL, ""}));
    if (!out_)  // an empty body
      if (auto st = open(); !st) return st;
    if (auto st = out_->close(); !st) return discard(st.error());
    out_.reset();
    if (!expected_.empty() && !equalFold(hexLower(digest_.finish()), expected_))
      return discard(errorf("контрольная сумма не совпала: {}", baseName(job_.Path)));
    std::error_code ec;
    fs::rename(tmp_, dest_, ec);
    if (ec) return discard(errorf("rename {}: {}", pathToUtf8(dest_), ec.message()));
    renamed_ = true;
    return {};
  }

 private:
  // Created once the first body bytes arrive or the transfer ends: the first bytes of a
  // non-200 answer are not ours to keep, the status decides after the transfer.
  Status open() {
    std::error_code ec;
    fs::create_directories(dest_.parent_path(), ec);
    auto file = FileWriter::create(tmp_);
    if (!file) return file.error();
    out_.emplace(std::move(*file));
    created_ = true;
    return {};
  }
  // The file is closed before it is removed: Windows cannot remove an open file.
  Error discard(Error why) {
    discard();
    return why;
  }
  void discard() {
    if (renamed_ || !created_) return;
    out_.reset();
    std::error_code ec;
    fs::remove(tmp_, ec);
    created_ = false;
  }

  const DL& job_;
  fs::path dest_;
  fs::path tmp_;
  std::string expected_;
  platform::Digest digest_;
  std::optional<FileWriter> out_;
  std::optional<Error> writeErr_;
  bool created_ = false;  // the temporary file exists
  bool renamed_ = false;
};

constexpr int kAttempts = 4;
// The wait before attempt n + 1.
clock::Duration retryWait(int n) { return std::chrono::seconds(n); }

}  // namespace

Status downloadOnce(const Context& ctx, const DL& job) {
  auto req = newRequest("GET", job.URL, std::nullopt, job.Headers);
  if (!req) return req.error();
  FileTransfer file(job);
  return file.finish(httpSend(ctx, *req, [&](std::string_view chunk) { return file.write(chunk); }));
}

Status downloadFile(const Context& ctx, const DL& job) {
  std::optional<Error> last;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1 && !ctx.sleepFor(retryWait(attempt - 1))) return *ctx.err();
    auto st = downloadOnce(ctx, job);
    if (st) return st;
    if (!retryable(st.error())) return st;
    last = st.error();
  }
  return *last;
}

Status downloadAll(const Context& ctx, Task* task, const std::string& label, const std::vector<DL>& jobs,
                   bool checkHash) {
  std::vector<const DL*> todo;
  std::unordered_set<std::string> seen;
  seen.reserve(jobs.size());
  for (const auto& job : jobs) {
    if (!seen.insert(lowerAscii(job.Path)).second || job.URL.empty()) continue;
    if (!fileValid(ctx, pathFromUtf8(job.Path), job.SHA1, job.Size, checkHash)) todo.push_back(&job);
  }
  if (todo.empty()) return {};

  using Steady = std::chrono::steady_clock;
  struct Retry {
    const DL* job;
    int attempt;
    Steady::time_point at;
  };
  Context batch = ctx.withCancel();
  std::optional<Error> batchErr;
  std::vector<Retry> retries;
  size_t next = 0;
  int64_t done = 0;
  const auto total = static_cast<int64_t>(todo.size());
  const size_t connections = downloadWorkers(todo.size());
  HttpBatch http(batch, static_cast<long>(connections));

  // A job that ended for good: the first required failure ends the batch.
  auto settle = [&](const DL& job, const Status& st) {
    if (!st && !job.Optional && !batchErr) {
      batchErr = wrap(st.error(), baseName(job.Path));
      batch.cancel();
    }
    ++done;
    if (task) task->Progress(label, done, total);
  };
  auto start = [&](const DL& job, int attempt) {
    auto req = newRequest("GET", job.URL, std::nullopt, job.Headers);
    if (!req) return settle(job, req.error());
    auto file = std::make_shared<FileTransfer>(job);
    http.start(
        std::move(*req), [file](std::string_view chunk) { return file->write(chunk); },
        [&, file, attempt, job = &job](Result<int> status) {
          Status st = file->finish(status);
          if (!st && attempt < kAttempts && retryable(st.error()))
            retries.push_back({job, attempt + 1, Steady::now() + clock::scaled(retryWait(attempt))});
          else
            settle(*job, st);
        });
  };

  // Jobs start in list order, a due retry before them; a cancelled batch starts nothing more.
  // Over HTTP/1.1 a job starts only when a connection is free for it, so none is sent after
  // a failure has ended the batch; once the server is known to multiplex, HTTP/2 streams on
  // the same connections fill a link with a long round trip.
  while (!batch.done()) {
    auto now = Steady::now();
    while (http.running() < (http.multiplexed() ? kDownloadsInFlight : connections)) {
      auto due = std::find_if(retries.begin(), retries.end(), [&](const Retry& r) { return r.at <= now; });
      if (due != retries.end()) {
        Retry r = *due;
        retries.erase(due);
        start(*r.job, r.attempt);
      } else if (next < todo.size()) {
        start(*todo[next++], 1);
      } else {
        break;
      }
    }
    if (http.running() == 0 && next == todo.size() && retries.empty()) break;
    auto wait = std::chrono::milliseconds(100);
    for (const auto& r : retries)
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(std::max(r.at - now, Steady::duration{})));
    http.run(wait);
  }

  if (batchErr) return *batchErr;
  if (auto e = ctx.err()) return *e;
  return {};
}

}  // namespace tavro
