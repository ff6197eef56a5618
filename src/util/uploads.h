#pragma once
// Saving the files of a multipart form upload.
#include <filesystem>
#include <vector>

#include "api/http.h"
#include "core/error.h"

namespace tavro {

// Streams every file part of the request's multipart form into `folder` (created when
// missing) under the sanitized last component of its file name, replacing a file of that
// name; parts without a file name are skipped and a part is cut at 4 GiB. Returns the saved
// paths. On a failure the files saved before it stay on disk and only the error is
// returned; the file being written is removed.
Result<std::vector<std::filesystem::path>> saveUploads(const api::Request& req, const std::filesystem::path& folder);

}  // namespace tavro
