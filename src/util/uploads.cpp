#include "util/uploads.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "util/file_io.h"
#include "util/names.h"
#include "util/paths.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxPartBytes = uint64_t{4} << 30;

// Browsers may send the whole client-side path, with either kind of separator.
std::string uploadName(std::string_view filename) {
  std::string name(filename);
  std::replace(name.begin(), name.end(), '\\', '/');
  while (!name.empty() && name.back() == '/') name.pop_back();
  name.erase(0, name.rfind('/') + 1);
  return sanitizeName(name);
}

// Follows the form part by part; the file of the current part is open while its bytes
// arrive.
class UploadWriter {
 public:
  explicit UploadWriter(fs::path folder) : folder_(std::move(folder)) {}

  bool startPart(const api::FilePart& part) {
    if (!finishFile()) return false;
    if (part.filename.empty()) return true;
    auto out = FileWriter::create(folder_ / pathFromUtf8(uploadName(part.filename)));
    if (!out) return fail(out.error());
    file_.emplace(std::move(*out));
    written_ = 0;
    return true;
  }

  bool data(const char* bytes, size_t len) {
    if (!file_) return true;
    size_t take = static_cast<size_t>(std::min<uint64_t>(len, kMaxPartBytes - written_));
    if (take == 0) return true;
    if (auto st = file_->write(std::string_view(bytes, take)); !st) return fail(st.error());
    written_ += take;
    return true;
  }

  // Closes the last part's file; `formOk` is what reading the form reported.
  Result<std::vector<fs::path>> finish(bool formOk, const Context& ctx) {
    if (!error_ && !formOk) fail(ctx.err().value_or(Error("malformed multipart form")));
    if (!error_) finishFile();
    if (error_) return *error_;
    return std::move(saved_);
  }

 private:
  bool finishFile() {
    if (!file_) return true;
    Status st = file_->close();
    if (!st) return fail(st.error());
    saved_.push_back(file_->path());
    file_.reset();
    return true;
  }

  // Records the error and removes the file being written, if any.
  bool fail(Error err) {
    if (file_) {
      fs::path path = file_->path();
      file_.reset();
      std::error_code ignored;
      fs::remove(path, ignored);
    }
    error_ = std::move(err);
    return false;
  }

  fs::path folder_;
  std::optional<FileWriter> file_;
  uint64_t written_ = 0;
  std::vector<fs::path> saved_;
  std::optional<Error> error_;
};

}  // namespace

Result<std::vector<fs::path>> saveUploads(const api::Request& req, const fs::path& folder) {
  if (!req.readMultipart) return wrap(Error("request Content-Type isn't multipart/form-data"), "ожидался файл");
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  UploadWriter writer(folder);
  bool ok = req.readMultipart([&](const api::FilePart& part) { return writer.startPart(part); },
                              [&](const char* data, size_t len) { return writer.data(data, len); });
  return writer.finish(ok, req.ctx);
}

}  // namespace tavro
