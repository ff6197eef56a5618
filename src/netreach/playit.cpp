/*
 * Fetches and starts the tunnel agent. startPlayit downloads into tools/ only when the agent is
 * missing, trying the signed executable first and the installer second. Each download goes through
 * fetchChecked, which saves the file under a temporary name, checks it against the digest from the
 * release listing and the code signature, and only then renames it into place.
 */
#include "netreach/playit.h"

#include <map>

#include "app/app.h"
#include "core/json_impl.h"
#include "core/log.h"
#include "core/utf8_path.h"
#include "netreach/internet.h"
#include "platform/platform.h"
#include "remote/downloads.h"
#include "remote/json_request.h"
#include "servers/server_manager.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"

namespace tavro::netreach {
namespace {

namespace fs = std::filesystem;

// Asset name → lower-case SHA-256 of the release the downloads come from; empty when the
// listing cannot be read or gives none.
std::map<std::string, std::string> releaseDigests(const Context& ctx, const std::string& listingURL) {
  std::map<std::string, std::string> out;
  auto listing = doJSON(ctx, "GET", listingURL, std::nullopt, {});
  if (!listing) return out;
  auto assets = jfind(*listing, "assets");
  if (!assets || !assets->is_array()) return out;
  for (const auto& a : *assets) {
    std::string name, digest;
    jget(a, "name", name);
    jget(a, "digest", digest);
    // Only digests prefixed "sha256:" are kept, with the prefix stripped; assets with another kind
    // of digest, or none, get no entry.
    if (digest.rfind("sha256:", 0) == 0) out[name] = digest.substr(7);
  }
  return out;
}

// A program about to be run lands under another name and takes its own only once checked.
Status fetchChecked(const Context& ctx, const std::string& url, const fs::path& dest, const std::string& sha256) {
  // E.g. tools/playit.exe is downloaded as tools/unchecked-playit.exe.
  fs::path tmp = dest.parent_path() / pathFromUtf8("unchecked-" + pathToUtf8(dest.filename()));
  DL job;
  job.URL = url;
  job.Path = pathToUtf8(tmp);
  if (auto st = downloadFile(ctx, job); !st) return st;
  auto signature = platform::checkCodeSignature(tmp);
  Status st;
  // The digest is checked whenever one is known or no signature result is available; a signature
  // result, when present, must also pass.
  if (!sha256.empty() || !signature) st = checkDigest(ctx, tmp, sha256, false);
  if (st && signature) st = *signature;
  if (!st) {
    std::error_code ignored;
    // A download that fails a check is deleted rather than left behind.
    fs::remove(tmp, ignored);
    return st;
  }
  // The final name appears only after every check has passed.
  if (auto st = renameOver(tmp, dest); !st) return st;
  // Runnable where the system asks for it; Windows has no such bit.
  std::error_code ignored;
  fs::permissions(dest, fs::perms::owner_exec, fs::perm_options::add, ignored);
  return {};
}

}  // namespace

Status startPlayit(App& app, const Context& ctx, Task& task) {
  const std::string name = kTunnelName;
  fs::path tools = app.dataDir / "tools";
  std::error_code ec;
  fs::create_directories(tools, ec);
  if (ec) return fsError("mkdir", tools, ec);
  fs::path agent = tools / "playit.exe";

  // An agent that is already present is started without any download or new check.
  if (!tavro::exists(agent)) {
    auto digests = releaseDigests(ctx, app.endpoints.playitRelease);
    struct Candidate {
      std::string asset;
      fs::path dest;
    };
    const Candidate candidates[] = {{"playit-windows-x86_64-signed.exe", agent},
                                    {"playit-windows-x86_64-signed.msi", tools / "playit-setup.msi"}};
    fs::path arrived;
    Error last("");
    for (const auto& c : candidates) {
      task.Msg("Скачиваю агент " + name);
      // A missing digest comes back empty through operator[].
      auto st = fetchChecked(ctx, app.endpoints.playitReleases + "/" + c.asset, c.dest, digests[c.asset]);
      if (st) {
        arrived = c.dest;
        break;
      }
      // A cancelled task stops at once instead of going on to the installer.
      if (auto e = ctx.err()) return *e;
      last = st.error();
    }
    if (arrived.empty()) {
      logf("playit download: {}", last.text());
      (void)platform::openURL(app.endpoints.playitPage);
      task.SetResult(Json{{"note", "Не получилось скачать агент — открыл страницу " + name + ", скачайте его оттуда"}});
      return {};
    }
    // Only the installer arrived: it is opened for the user, and no agent is started this time.
    if (arrived != agent) {
      if (auto st = platform::openFile(arrived); !st) return st;
      task.SetResult(Json{{"note", "Запустил установщик " + name +
                                       ". После установки откройте playit и следуйте шагам на экране"}});
      return {};
    }
  }
  if (auto st = platform::startDetached({pathToUtf8(agent)}, tools); !st)
    return wrap(st.error(), "не удалось запустить playit");
  task.SetResult(Json{{"note", name + " запущен в отдельном окне — следуйте инструкциям в нём"}});
  return {};
}

}  // namespace tavro::netreach
