#pragma once
// JSON files, atomic writes, copying and listing.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace tavro {

class FileWriter;

// The decoded content of a JSON file; map it onto a record with jget/jfind.
Result<Json> readJSON(const std::filesystem::path& path);
// Who may read a written file: everyone the folder lets in, or only its owner (files that
// hold the access token or secrets; on POSIX mode 0600).
enum class FileAccess { shared, owner };

// Two-space indented JSON without a trailing line break, written atomically.
Status writeJSON(const std::filesystem::path& path, const Json& value, FileAccess access = FileAccess::shared);

// Writes a temporary file beside `path` and renames it over `path`, so readers see the old
// or the new content and never a partial file. Missing parent folders are created.
Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                       FileAccess access = FileAccess::shared);

// A fresh name beside `path` for a file that is renamed over it once complete.
std::filesystem::path tempBeside(const std::filesystem::path& path);
// Closes `out` and removes its file when `st` or the close failed; `st` or the close's error.
// The file is closed either way, since Windows cannot remove an open file.
Status finishOrRemove(FileWriter& out, Status st);
// Moves a finished temporary file over `path`; on failure the temporary is removed.
Status renameOver(const std::filesystem::path& tmp, const std::filesystem::path& path);

// True when the entry can be examined (a broken link or an unreadable parent gives false).
// Argument lookup also finds std::filesystem::exists, so calls are written tavro::exists.
bool exists(const std::filesystem::path& path);

// Copies through a temporary file beside `destination`, creating its parent folders.
Status copyFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// Copies a folder tree into `destination`, leaving out the top-level entries named in
// `skip`. Existing files are replaced only when `overwrite` is set. Best effort: entries
// that cannot be read or copied are left out silently.
void copyTree(const std::filesystem::path& source, const std::filesystem::path& destination,
              const std::set<std::string>& skip, bool overwrite);

// The folder's entries ordered by lower-cased name; an unreadable folder gives what could
// be read (possibly nothing).
std::vector<std::filesystem::directory_entry> dirEntriesSorted(const std::filesystem::path& folder);

}  // namespace tavro
