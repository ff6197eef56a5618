#pragma once
// Verified downloads: files stream to a temporary name beside their destination, are
// checked against their SHA-512 or else their SHA-1 when known, and only then take their
// final name.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "remote/http_client.h"

namespace tavro {

class Task;

// One download job.
struct DL {
  std::string URL;   // empty: the job is skipped
  std::string Path;  // destination file
  std::string SHA1;  // expected digest (either letter case), or empty
  int64_t Size = 0;  // expected size, or 0
  bool Optional = false;  // a failure does not fail the batch
  NameValues Headers;     // extra request headers
  std::string SHA512{};   // expected digest checked instead of SHA1 when set (Modrinth gives both)
};

// Whether the file can be kept: it exists, is no folder, has `size` bytes when size > 0, is
// not empty unless size is 0, and (with checkHash and a known sha1) has that digest. False
// when the context ends while the digest is computed.
bool fileValid(const Context& ctx, const std::filesystem::path& path, const std::string& sha1, int64_t size,
               bool checkHash);

// One transfer of the job (no retries).
Status downloadOnce(const Context& ctx, const DL& job);
// downloadOnce with up to 4 attempts, waiting 1, 2 and 3 s between them.
Status downloadFile(const Context& ctx, const DL& job);

// Downloads every job whose file is not already valid, reporting "label: done из total"
// into `task` (may be null). Jobs start in list order on at most downloadWorkers()
// connections per host: one at a time on each over HTTP/1.1, up to kDownloadsInFlight as
// streams sharing them over HTTP/2. Each job has downloadFile's attempts and waits. The
// first failure of a required job cancels the rest and is returned as "file name: cause".
Status downloadAll(const Context& ctx, Task* task, const std::string& label, const std::vector<DL>& jobs,
                   bool checkHash);

// How many connections per host downloadAll opens at most for `n` jobs to fetch.
inline size_t downloadWorkers(size_t n) { return n < 12 ? n : 12; }
// Exchanges of one downloadAll in flight at once over HTTP/2: the streams one connection
// carries at once by default (libcurl's limit, and the least a server should allow). More
// would not wait for a stream: each would open a connection of its own, up to the cap.
inline constexpr size_t kDownloadsInFlight = 100;

}  // namespace tavro
