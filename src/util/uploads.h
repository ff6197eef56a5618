#pragma once
// Saving the files of a multipart form upload.
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"

namespace tavro {

// Walks an uploaded multipart form: `onPart` at the start of each part with the file name
// the client gave (empty for fields that are not files), `onData` with that part's bytes in
// chunks. A callback returning false stops the walk. Returns false when the form is broken
// or was stopped. An empty function stands for a body that is not a multipart form.
using UploadForm = std::function<bool(const std::function<bool(std::string_view filename)>& onPart,
                                      const std::function<bool(std::string_view bytes)>& onData)>;

// The files of one upload, written under temporary names beside their final ones. Nothing
// takes a final name before commit(), and whatever is not committed is removed with the
// object: a refused or broken upload leaves no file behind and replaces none, and a
// half-written file is never seen under its final name.
class StagedUploads {
 public:
  StagedUploads() = default;
  StagedUploads(StagedUploads&& other) noexcept;
  StagedUploads& operator=(StagedUploads&& other) noexcept;
  StagedUploads(const StagedUploads&) = delete;
  StagedUploads& operator=(const StagedUploads&) = delete;
  ~StagedUploads();

  // The final paths, in form order.
  const std::vector<std::filesystem::path>& paths() const { return paths_; }
  // Renames every file over its final name, replacing a file of that name. Stops at the
  // first failure; the files not yet in place are removed.
  Status commit();

 private:
  friend class UploadWriter;
  void discard();

  std::vector<std::filesystem::path> paths_;
  std::vector<std::filesystem::path> temps_;  // one per path until committed
};

// Streams every file part of the form into `folder` (created when missing) under the
// sanitized last component of its file name; parts without a file name are skipped and a
// part is cut at 4 GiB. Any failure removes every file of the form.
Result<StagedUploads> saveUploads(const Context& ctx, const UploadForm& form, const std::filesystem::path& folder);

}  // namespace tavro
