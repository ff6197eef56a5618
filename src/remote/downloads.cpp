#include "remote/downloads.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <mutex>
#include <unordered_set>
#include <thread>

#include "core/strings.h"
#include "platform/crypto.h"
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

Status downloadOnce(const Context& ctx, const DL& job) {
  auto req = newRequest("GET", job.URL, std::nullopt, job.Headers);
  if (!req) return req.error();
  fs::path dest = pathFromUtf8(job.Path);
  fs::path tmp = pathFromUtf8(job.Path + ".part" + randID(3));
  std::optional<FileWriter> out;
  std::optional<Error> writeErr;
  // One digest per transfer: the stronger one when both are known (hashing every byte twice
  // cost a modpack's download a third of its time).
  const std::string& expected = job.SHA512.empty() ? job.SHA1 : job.SHA512;
  platform::Digest digest(job.SHA512.empty() ? platform::DigestKind::sha1 : platform::DigestKind::sha512);

  // Created once the first body bytes arrive or the transfer ends: the first bytes of a
  // non-200 answer are not ours to keep, the status decides after the transfer.
  auto open = [&]() -> Status {
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    auto file = FileWriter::create(tmp);
    if (!file) return file.error();
    out.emplace(std::move(*file));
    return {};
  };
  auto status = httpSend(ctx, *req, [&](std::string_view chunk) {
    Status st = out ? Status{} : open();
    if (st) st = out->write(chunk);
    if (!st) {
      writeErr = st.error();
      return false;
    }
    if (!expected.empty()) digest.update(chunk);
    return true;
  });
  // The file is closed before it is removed: Windows cannot remove an open file.
  auto discard = [&] {
    out.reset();
    std::error_code ec;
    fs::remove(tmp, ec);
  };
  if (writeErr) {
    discard();
    return *writeErr;
  }
  if (!status) {
    discard();
    return status.error();
  }
  if (*status != 200) {
    discard();
    return httpError({*status, job.URL, ""});
  }
  if (!out)  // an empty body
    if (auto st = open(); !st) return st;
  if (auto st = out->close(); !st) {
    discard();
    return st;
  }
  out.reset();
  if (!expected.empty() && !equalFold(hexLower(digest.finish()), expected)) {
    discard();
    return errorf("контрольная сумма не совпала: {}", baseName(job.Path));
  }
  std::error_code ec;
  fs::rename(tmp, dest, ec);
  if (ec) {
    discard();
    return errorf("rename {}: {}", pathToUtf8(dest), ec.message());
  }
  return {};
}

Status downloadFile(const Context& ctx, const DL& job) {
  std::optional<Error> last;
  for (int attempt = 1; attempt <= 4; ++attempt) {
    if (attempt > 1 && !ctx.sleepFor(std::chrono::seconds(attempt - 1))) return *ctx.err();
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

  Context batch = ctx.withCancel();
  std::mutex mu;
  std::optional<Error> batchErr;
  std::atomic<size_t> next{0};
  std::mutex progressMu;
  int64_t done = 0;
  const auto total = static_cast<int64_t>(todo.size());

  // Workers take jobs in list order; a cancelled batch stops handing them out.
  auto worker = [&] {
    for (;;) {
      if (batch.done()) return;
      size_t i = next.fetch_add(1);
      if (i >= todo.size()) return;
      const DL& job = *todo[i];
      auto st = downloadFile(batch, job);
      if (!st && !job.Optional) {
        std::lock_guard lk(mu);
        if (!batchErr) {
          batchErr = wrap(st.error(), baseName(job.Path));
          batch.cancel();
        }
      }
      // Counted and reported under one lock, so the last report is always the total.
      std::lock_guard lk(progressMu);
      ++done;
      if (task) task->Progress(label, done, total);
    }
  };
  std::vector<std::thread> workers;
  for (size_t i = 0; i < downloadWorkers(todo.size()); ++i) workers.emplace_back(worker);
  for (auto& w : workers) w.join();

  if (batchErr) return *batchErr;
  if (auto e = ctx.err()) return *e;
  return {};
}

}  // namespace tavro
