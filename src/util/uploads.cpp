/*
 * Saves the file parts of a multipart form into a folder while the final names show no partial
 * files. saveUploads hands the form reader two callbacks: each part start goes to
 * UploadWriter::startPart and each chunk to data, and finish reports the outcome. Each file part
 * is written to a temporary beside its final name. The returned StagedUploads owns those
 * temporaries: commit renames them into place, and destroying it removes any still pending. After
 * an error the writer deletes what it staged and its callbacks return false.
 */
#include "util/uploads.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "util/file_io.h"
#include "util/files.h"
#include "util/names.h"
#include "util/paths.h"

namespace tavro {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxPartBytes = uint64_t{4} << 30;

// Browsers may send the whole client-side path, with either kind of separator.
std::string uploadName(std::string_view filename) {
  std::string name(filename);
  std::replace(name.begin(), name.end(), '\\', '/');
  while (!name.empty() && name.back() == '/') name.pop_back();
  // When there is no slash, npos plus one wraps to 0 and the name is kept whole; "C:\dir\a.mp3"
  // gives "a.mp3".
  name.erase(0, name.rfind('/') + 1);
  return sanitizeName(name);
}

}  // namespace

StagedUploads::StagedUploads(StagedUploads&& other) noexcept
    : paths_(std::exchange(other.paths_, {})), temps_(std::exchange(other.temps_, {})) {}

StagedUploads& StagedUploads::operator=(StagedUploads&& other) noexcept {
  if (this != &other) {
    discard();
    paths_ = std::exchange(other.paths_, {});
    temps_ = std::exchange(other.temps_, {});
  }
  return *this;
}

StagedUploads::~StagedUploads() { discard(); }

Status StagedUploads::commit() {
  for (size_t i = 0; i < temps_.size(); ++i) {
    if (auto st = renameOver(temps_[i], paths_[i]); !st) {
      // Entries up to i are dropped from temps_: the earlier ones are already in place and
      // renameOver removed the failed one, so discard deletes only the rest.
      temps_.erase(temps_.begin(), temps_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      discard();
      return st;
    }
  }
  temps_.clear();
  return {};
}

void StagedUploads::discard() {
  for (const auto& tmp : temps_) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
  }
  temps_.clear();
}

// Follows the form part by part; the file of the current part is open while its bytes
// arrive.
class UploadWriter {
 public:
  explicit UploadWriter(fs::path folder) : folder_(std::move(folder)) {}

  bool startPart(std::string_view filename) {
    if (!finishFile()) return false;
    // A part without a file name is a plain field; file_ stays empty, so its data is ignored.
    if (filename.empty()) return true;
    fs::path target = folder_ / pathFromUtf8(uploadName(filename));
    auto out = FileWriter::create(tempBeside(target));
    if (!out) return fail(out.error());
    staged_.paths_.push_back(std::move(target));
    // The temporary is recorded before file_ takes the writer, so fail() deletes it too.
    staged_.temps_.push_back(out->path());
    file_.emplace(std::move(*out));
    written_ = 0;
    return true;
  }

  bool data(std::string_view bytes) {
    if (!file_) return true;
    // Past the cap, bytes are still accepted but no longer written, so a stored part never exceeds
    // kMaxPartBytes.
    auto take = static_cast<size_t>(std::min<uint64_t>(bytes.size(), kMaxPartBytes - written_));
    if (take == 0) return true;
    if (auto st = file_->write(bytes.substr(0, take)); !st) return fail(st.error());
    written_ += take;
    return true;
  }

  // Closes the last part's file; `formOk` is what reading the form reported.
  Result<StagedUploads> finish(bool formOk, const Context& ctx) {
    // A form failure with no earlier error takes the context's error when there is one, otherwise
    // a generic one.
    if (!error_ && !formOk) fail(ctx.err().value_or(Error("malformed multipart form")));
    if (!error_) finishFile();
    if (error_) return *error_;
    // Moving out leaves staged_ empty, so the writer's own destruction deletes nothing.
    return std::move(staged_);
  }

 private:
  bool finishFile() {
    if (!file_) return true;
    Status st = file_->close();
    file_.reset();
    return st ? true : fail(st.error());
  }

  // Records the error; the staged files go with `staged_`. The open file is closed first,
  // since Windows cannot remove an open file.
  bool fail(Error err) {
    file_.reset();
    staged_.discard();
    error_ = std::move(err);
    return false;
  }

  fs::path folder_;
  std::optional<FileWriter> file_;
  uint64_t written_ = 0;
  StagedUploads staged_;
  std::optional<Error> error_;
};

Result<StagedUploads> saveUploads(const Context& ctx, const UploadForm& form, const fs::path& folder) {
  if (!form) return wrap(Error("request Content-Type isn't multipart/form-data"), "ожидался файл");
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  UploadWriter writer(folder);
  bool ok = form([&](std::string_view filename) { return writer.startPart(filename); },
                 [&](std::string_view bytes) { return writer.data(bytes); });
  return writer.finish(ok, ctx);
}

}  // namespace tavro
