// World backups: making them (consistent while the server runs), keeping the newest few,
// restoring one while the server is stopped, and their routes.
#include "servers/backups.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "api/router.h"
#include "app/app.h"
#include "core/json_fields.h"
#include "core/time.h"
#include "core/utf8_path.h"
#include "servers/properties.h"
#include "servers/server_manager.h"
#include "servers/worlds.h"
#include "tasks/log_buffer.h"
#include "tasks/task.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/zip.h"
#include "util/zip_writer.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Worlds are mostly region files that are compressed already: speed matters more than size.
constexpr int kZipLevel = 1;
// save-all flush writes every loaded chunk first; a big world takes its time.
constexpr auto kAnswerLimit = 120s;
// Often enough that a busy console cannot push the answer out of the log's last 3000 lines
// between two looks.
constexpr auto kAnswerPoll = 10ms;
// Pause between Bedrock "save query" polls in holdSaves. The 120-second limit there is counted in
// these steps and does not include the wait for each query's own answer.
constexpr auto kBedrockQueryPause = 1s;
// Suffix of a zip still being written. backupHeld deletes any that are left over and renames the
// finished file without it, and parseName rejects such names because they do not end in ".zip".
constexpr std::string_view kPart = ".part";
// Highest keepBackups value patchRecoverySettings accepts.
constexpr int kMaxKeepBackups = 100;

// JSON shape of BackupInfo used by toJson; the created time goes out through rfc3339.
constexpr auto kBackupFields = fieldTable(field("name", &BackupInfo::name), field("size", &BackupInfo::size),
                                          field("created", &BackupInfo::created).writeWith(rfc3339));

// seq is 1 for a name with no "-N" suffix, so the plain name of a second counts as its first
// backup.
struct ParsedName {
  clock::TimePoint created;
  int seq = 1;
};

// "2026-12-17T09-05-12Z.zip" or "2026-12-17T09-05-12Z-3.zip"; anything else is no backup.
std::optional<ParsedName> parseName(const std::string& name) {
  // n receives the %n count of characters consumed and stays 0 if the scan stops before reaching
  // it.
  int y, mo, d, h, mi, s, n = 0;
  char z = 0;
  // 24 is the 20-character stem plus ".zip", which is the exact length of
  // "2026-12-17T09-05-12Z.zip".
  if (!name.ends_with(".zip") || name.size() < 24) return std::nullopt;
  // %n adds nothing to sscanf's return value, hence 7. n == 20 forces the stem to its full width,
  // because the field widths alone would also accept shorter numbers such as "2026-1-…".
  if (std::sscanf(name.c_str(), "%4d-%2d-%2dT%2d-%2d-%2d%c%n", &y, &mo, &d, &h, &mi, &s, &z, &n) != 7 || z != 'Z' || n != 20)
    return std::nullopt;
  ParsedName out;
  // Text between the stem and ".zip": empty for "…Z.zip" and "-3" for "…Z-3.zip".
  std::string rest = name.substr(20, name.size() - 24);
  if (!rest.empty()) {
    // Only '-' followed by 1 to 5 digits is accepted, which keeps stoi within int range; "-", "-x"
    // and "-1234567" all return nullopt.
    if (rest.size() < 2 || rest[0] != '-' || rest.find_first_not_of("0123456789", 1) != std::string::npos || rest.size() > 6)
      return std::nullopt;
    out.seq = std::stoi(rest.substr(1));
  }
  // ok() rejects dates that do not exist, such as month 13 or February 30.
  std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                  std::chrono::day(static_cast<unsigned>(d))};
  // A seconds value of 60 is allowed so that a leap second still parses.
  if (!day.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // The fields are taken as UTC: days since the epoch plus hours, minutes and seconds, with no
  // time zone applied.
  out.created = clock::TimePoint(std::chrono::sys_days(day).time_since_epoch() + std::chrono::hours(h) +
                                 std::chrono::minutes(mi) + std::chrono::seconds(s));
  return out;
}

// Builds the 20-character stem that parseName expects, in UTC with '-' between the time fields.
// to_time_t drops sub-second precision, so every backup made within one second shares a stem.
std::string timeStem(clock::TimePoint t) {
  std::tm tm = utcCalendar(clock::Clock::to_time_t(t));
  return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

// The world folders of a backup, relative to the worlds folder: the active world and, for
// Java, the nether and end that Paper and its kind keep beside it.
std::vector<std::string> worldSet(const fs::path& dir, const ServerConfig& c) {
  std::string level = levelName(dir, c);
  std::vector<std::string> names = {level};
  // Bedrock servers contribute only the level folder.
  if (isJavaServer(c.type)) {
    names.push_back(level + "_nether");
    names.push_back(level + "_the_end");
  }
  fs::path base = worldsFolder(dir, c);
  std::vector<std::string> out;
  for (const auto& n : names) {
    std::error_code ec;
    // Only folders that exist are kept, and an error counts as missing, so an empty result means
    // the server has no world yet.
    if (fs::is_directory(base / pathFromUtf8(n), ec)) out.push_back(n);
  }
  return out;
}

// Source file, zip entry name relative to the worlds folder, and the size seen at listing time,
// which writeZip uses for progress.
struct WorldFile {
  fs::path path;
  std::string entry;
  uint64_t size = 0;
};

// Every file of the folders, with its entry name ("world/region/r.0.0.mca"). The running
// game holds session.lock locked on Windows, and it means nothing in a copy.
std::vector<WorldFile> worldFiles(const fs::path& base, const std::vector<std::string>& folders) {
  std::vector<WorldFile> out;
  for (const auto& folder : folders) {
    std::error_code ec;
    // An error while walking stops only this folder; files already gathered from it and from other
    // folders are kept.
    for (fs::recursive_directory_iterator it(base / pathFromUtf8(folder), fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      std::error_code fec;
      // If the type check fails, fec makes is_regular_file return false, so the entry is skipped.
      if (!it->is_regular_file(fec) || it->path().filename() == "session.lock") continue;
      std::string entry = pathToUtf8(it->path().lexically_relative(base));
      // Entry names always use '/', whatever separator the platform's paths use.
      std::replace(entry.begin(), entry.end(), '\\', '/');
      out.push_back({it->path(), std::move(entry), it->file_size(fec)});
    }
  }
  return out;
}

// Sends `command` and waits for a console line that holds one of `answers`; returns that answer.
Result<std::string_view> ask(const Context& ctx, ServerManager& sm, const std::string& id, const std::string& command,
           std::initializer_list<std::string_view> answers) {
  // The mark is taken before the command is sent, so only lines logged after it are searched. An
  // answer left in the log by an earlier run of the same command cannot match.
  auto log = sm.logBuf(id);
  int64_t mark = log->Since(INT64_MAX).next;
  if (auto st = sm.Command(id, command); !st) return st.error();
  for (auto waited = clock::Duration::zero();; waited += kAnswerPoll) {
    auto chunk = log->Since(mark);
    mark = chunk.next;
    // The first line holding any listed answer wins. Lines starting with "> " are skipped, so such
    // a line containing the answer text does not count.
    for (const auto& line : chunk.lines)
      for (auto a : answers)
        if (line.find(a) != std::string::npos && !line.starts_with("> ")) return a;
    // If the server has stopped, the call fails at once instead of waiting out the full limit.
    if (!sm.AnyRunningID(id)) return Error("сервер остановился во время копирования мира");
    // The limit is the sum of poll steps, so real elapsed time can be longer when sleeps overrun.
    if (waited >= kAnswerLimit) return Error(fmt::format("сервер не ответил на «{}»", command));
    // sleepFor returns false once ctx is cancelled or expired, and ctx's own error is returned.
    if (!ctx.sleepFor(kAnswerPoll)) return *ctx.err();
  }
}

// Stops the running server from writing its world, once everything is on disk, until
// resumeSaves. Bedrock has no save-off: its "save hold" is followed by queries until the
// files are ready.
Status holdSaves(const Context& ctx, ServerManager& sm, const std::string& id, bool bedrock) {
  // Java: saving is switched off first, then save-all flush writes everything. Each command's
  // acknowledgement must arrive before the next step.
  if (!bedrock) {
    if (auto a = ask(ctx, sm, id, "save-off", {"Automatic saving is now disabled", "Saving is already turned off"}); !a)
      return a.error();
    if (auto a = ask(ctx, sm, id, "save-all flush", {"Saved the game"}); !a) return a.error();
    return {};
  }
  // Both answers mean a hold is in effect, so a hold left from an earlier attempt does not fail
  // the call.
  if (auto a = ask(ctx, sm, id, "save hold", {"Saving...", "The command is already running"}); !a) return a.error();
  constexpr std::string_view ready = "Files are now ready to be copied";
  for (auto waited = clock::Duration::zero();; waited += kBedrockQueryPause) {
    // Each query is a full ask with its own wait of up to kAnswerLimit.
    auto a = ask(ctx, sm, id, "save query", {ready, "A previous save has not been completed"});
    if (!a) return a.error();
    // ask returns the matching element of answers, so a content comparison with ready tells the
    // two outcomes apart.
    if (*a == ready) return {};
    if (waited >= kAnswerLimit) return Error("сервер не ответил на «save query»");
    if (!ctx.sleepFor(kBedrockQueryPause)) return *ctx.err();
  }
}

// The Java answers include "already turned on", so calling this when saving was never turned off
// still succeeds.
Status resumeSaves(const Context& ctx, ServerManager& sm, const std::string& id, bool bedrock) {
  auto a = bedrock ? ask(ctx, sm, id, "save resume", {"Changes to the level are resumed"})
                   : ask(ctx, sm, id, "save-on", {"Automatic saving is now enabled", "Saving is already turned on"});
  if (!a) return a.error();
  return {};
}

// Streams the zip straight into target. The sink lambda keeps the last write status in writeErr
// and returns false on failure.
Status writeZip(const Context& ctx, Task* task, const std::vector<WorldFile>& files, const fs::path& target) {
  auto out = FileWriter::create(target);
  if (!out) return out.error();
  Status writeErr;
  ZipStreamWriter zip(
      [&](std::string_view bytes) {
        writeErr = out->write(bytes);
        return writeErr.ok();
      },
      kZipLevel);
  // Totals are summed up front so progress can be shown in whole MiB (>> 20). Example:
  // 3,500,000,000 bytes shows as 3337.
  uint64_t total = 0, done = 0;
  for (const auto& f : files) total += f.size;
  Status st;
  for (const auto& f : files) {
    // Cancellation is checked only between files; a file already being added is finished first.
    if (ctx.done()) {
      st = *ctx.err();
      break;
    }
    // Progress is reported before each file, so it shows the bytes completed before that file
    // starts.
    if (task) task->Progress("Копирую мир, МБ", static_cast<int64_t>(done >> 20), static_cast<int64_t>(total >> 20));
    st = zip.addFile(f.entry, f.path);
    if (!st) break;
    done += f.size;
  }
  // The archive is closed only if every file was added.
  if (st) st = zip.close();
  // A failed write to disk replaces whatever status the zip writer reported.
  if (!writeErr) st = writeErr;
  return finishOrRemove(*out, st);
}

// Backups live in <root>/<id>/backups.
fs::path backupsDir(const ServerManager& sm, const std::string& id) { return sm.root() / pathFromUtf8(id) / "backups"; }

// The path of the backup with exactly this name, taken from the folder's own listing.
std::optional<fs::path> findBackup(const ServerManager& sm, const std::string& id, const std::string& name) {
  // Only a name that backups() lists yields a path. Any other name, including one that contains
  // path separators, gives nullopt.
  for (const auto& b : sm.backups(id))
    if (b.name == name) return backupsDir(sm, id) / pathFromUtf8(b.name);
  return std::nullopt;
}

Result<ServerConfig> getServer(ServerManager& sm, api::Request& req) { return sm.Get(req.param("id")); }

}  // namespace

Json toJson(const BackupInfo& b) { return kBackupFields.write(b); }

// Lists the valid backup zips in the server's backups folder, newest first.
std::vector<BackupInfo> ServerManager::backups(const std::string& id) const {
  std::vector<std::pair<BackupInfo, int>> found;
  for (const auto& e : dirEntriesSorted(backupsDir(*this, id))) {
    std::error_code ec;
    // Directories, unparseable names and ".part" files are all skipped.
    if (!e.is_regular_file(ec)) continue;
    std::string name = pathToUtf8(e.path().filename());
    auto parsed = parseName(name);
    if (!parsed) continue;
    found.push_back({BackupInfo{name, static_cast<int64_t>(e.file_size(ec)), parsed->created}, parsed->seq});
  }
  // Ordered by created time, newest first, and then by seq, highest first. So "…Z-3.zip" comes
  // before "…Z-2.zip", which comes before "…Z.zip".
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first.created != b.first.created) return a.first.created > b.first.created;
    return a.second > b.second;
  });
  std::vector<BackupInfo> out;
  for (auto& f : found) out.push_back(std::move(f.first));
  return out;
}

// Every caller acquires backupLocks_ for c.id before calling this. It returns the file name of the
// new backup.
Result<std::string> ServerManager::backupHeld(const Context& ctx, Task* task, const ServerConfig& c) {
  const fs::path dir = Dir(c.id);
  auto folders = worldSet(dir, c);
  if (folders.empty()) return Error("у сервера ещё нет мира");
  bool live = false;
  // While starting or stopping, the copy is refused. When running, the world is held through
  // console commands. Any other status, or no process at all, means a plain copy with no commands.
  if (auto p = proc(c.id)) {
    std::lock_guard lk(p->mu);
    if (p->status == "starting") return Error("сервер ещё запускается — сделайте копию, когда он запустится");
    if (p->status == "stopping") return Error("сервер останавливается — сделайте копию, когда он остановится");
    live = p->status == "running";
  }

  const fs::path folder = backupsDir(*this, c.id);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fsError("mkdir", folder, ec);
  // What a launcher killed in the middle of a copy left behind.
  for (const auto& e : dirEntriesSorted(folder))
    if (pathToUtf8(e.path().filename()).ends_with(kPart)) fs::remove(e.path(), ec);
  // Later in the same second than every backup of that second, even one removed since.
  std::string stem = timeStem(clock::now()), name = stem + ".zip";
  // Example: with "…Z.zip" present last becomes 1 and the new name is "…Z-2.zip"; with "…Z-3.zip"
  // also present it becomes "…Z-4.zip".
  int last = 0;
  for (const auto& b : backups(c.id))
    if (b.name.starts_with(stem)) last = std::max(last, parseName(b.name)->seq);
  if (last > 0) name = fmt::format("{}-{}.zip", stem, last + 1);
  const fs::path target = folder / pathFromUtf8(name);
  const fs::path part = folder / pathFromUtf8(name + std::string(kPart));

  // Every type that isJavaServer rejects is treated as Bedrock.
  bool bedrock = !isJavaServer(c.type);
  if (live) {
    if (task) task->Msg("Сервер сохраняет мир");
    if (auto st = holdSaves(ctx, *this, c.id, bedrock); !st) {
      // Saving goes on even when the copy never began.
      (void)resumeSaves(Context::background().withTimeout(kAnswerLimit), *this, c.id, bedrock);
      return wrap(st.error(), "копия мира не сделана");
    }
  }
  // The file list is built only after holdSaves returns, so it reflects the flushed world.
  Status st = writeZip(ctx, task, worldFiles(worldsFolder(dir, c), folders), part);
  if (live) {
    // Resuming uses a fresh background context limited to kAnswerLimit, so it still runs after ctx
    // has been cancelled. A failed resume after a good copy only writes a console note; the backup
    // still succeeds.
    auto resumed = resumeSaves(Context::background().withTimeout(kAnswerLimit), *this, c.id, bedrock);
    if (st && !resumed) logBuf(c.id)->Add("[Tavro] Сервер не подтвердил, что снова сохраняет мир: " + resumed.error().text());
  }
  if (!st) return wrap(st.error(), "копия мира не сделана");
  // The ".part" file becomes the real name only after the zip is complete.
  if (auto moved = renameOver(part, target); !moved) return moved.error();

  // all is newest first, so entries from index keptBackups onward are the oldest. Example: keep 3
  // with 5 listed removes indexes 3 and 4. Removal errors are ignored.
  auto all = backups(c.id);
  for (size_t i = static_cast<size_t>(keptBackups(c)); i < all.size(); i++)
    fs::remove(folder / pathFromUtf8(all[i].name), ec);
  return name;
}

Result<std::string> ServerManager::Backup(const Context& ctx, Task* task, const std::string& id) {
  auto c = Get(id);
  if (!c) return c.error();
  // The per-server lock waits on ctx, so a waiting backup can be cancelled.
  auto held = backupLocks_.acquire(ctx, id);
  if (!held) return held.error();
  return backupHeld(ctx, task, *c);
}

Status ServerManager::backupBeforeChange(const Context& ctx, Task* task, const std::string& id) {
  auto c = Get(id);
  if (!c) return c.error();
  auto held = backupLocks_.acquire(ctx, id);
  if (!held) return held.error();
  // A server with no world yet passes without a backup.
  if (worldSet(Dir(id), *c).empty()) return {};
  if (task) task->Msg("Делаю копию мира");
  auto made = backupHeld(ctx, task, *c);
  if (!made) return made.error();
  return {};
}

Status ServerManager::Restore(const Context& ctx, Task* task, const std::string& id, const std::string& name) {
  auto c = Get(id);
  if (!c) return c.error();
  auto held = backupLocks_.acquire(ctx, id);
  if (!held) return held.error();
  // Checked under the lock so no other backup or restore of this server runs at the same time.
  if (AnyRunningID(id)) return Error("сначала остановите сервер");
  auto archive = findBackup(*this, id, name);
  if (!archive) return Error("копия не найдена");

  // Unpacked first, so a broken archive leaves the world as it is.
  const fs::path scratch = root() / pathFromUtf8(id) / "restore-tmp";
  // Removes the scratch folder on every return, success included.
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{scratch};
  std::error_code ec;
  // Clears anything an earlier, interrupted restore left in the scratch folder.
  fs::remove_all(scratch, ec);
  if (task) task->Msg("Распаковываю копию");
  if (auto n = extractZip(*archive, scratch, ""); !n) return n.error();
  std::vector<std::string> restored;
  // Each top-level folder of the archive is a world to restore; top-level files are ignored.
  for (const auto& e : dirEntriesSorted(scratch))
    if (e.is_directory(ec)) restored.push_back(pathToUtf8(e.path().filename()));
  if (restored.empty()) return Error("в копии нет мира");

  const fs::path dir = Dir(id);
  auto current = worldSet(dir, *c);
  if (!current.empty()) {
    if (task) task->Msg("Сохраняю текущий мир в копию");
    // This backup also prunes old ones. The chosen archive is already unpacked, so removing it
    // cannot affect the restore.
    if (auto made = backupHeld(ctx, task, *c); !made) return made.error();
  }
  // Checked again because the server may have been started while the current world was being
  // copied.
  if (AnyRunningID(id)) return Error("сначала остановите сервер");
  if (task) task->Msg("Возвращаю мир");
  // The backup's world replaces the world of that name as a whole (a nether that did not
  // exist then goes too) and becomes the active one; other worlds stay as they are.
  auto main = std::find_if(restored.begin(), restored.end(), [&](const std::string& n) {
    return !isJavaServer(c->type) || (!n.ends_with("_nether") && !n.ends_with("_the_end"));
  });
  // If the archive holds only nether or end folders, the current level name is kept.
  std::string level = main != restored.end() ? *main : levelName(dir, *c);
  std::vector<std::string> replaced = restored;
  // Example: a Java backup holding only "world" removes world, world_nether and world_the_end,
  // then moves "world" in.
  if (isJavaServer(c->type)) replaced.insert(replaced.end(), {level, level + "_nether", level + "_the_end"});
  const fs::path base = worldsFolder(dir, *c);
  // Removal errors are not checked; only the renames below can fail the restore.
  for (const auto& n : replaced) fs::remove_all(base / pathFromUtf8(n), ec);
  fs::create_directories(base, ec);
  for (const auto& n : restored) {
    fs::path to = base / pathFromUtf8(n);
    fs::rename(scratch / pathFromUtf8(n), to, ec);
    if (ec) return fsError("rename", to, ec);
  }
  // server.properties is written only when the active level name actually changes.
  if (level != levelName(dir, *c))
    return writeProperties(dir / "server.properties", {{"level-name", level}}, propMode(*c));
  return {};
}

Status ServerManager::DeleteBackup(const std::string& id, const std::string& name) {
  auto file = findBackup(*this, id, name);
  if (!file) return Error("копия не найдена");
  std::error_code ec;
  fs::remove(*file, ec);
  if (ec) return fsError("remove", *file, ec);
  return {};
}

namespace servers {

// Absent fields leave the config unchanged, and a keepBackups value outside 1..100 is silently
// ignored. Nothing is saved here.
void patchRecoverySettings(const Json& body, ServerConfig& c) {
  bool autoRestart = false;
  int keep = 0;
  if (jget(body, "autoRestart", autoRestart)) c.autoRestart = autoRestart;
  if (jget(body, "keepBackups", keep) && keep >= 1 && keep <= kMaxKeepBackups) c.keepBackups = keep;
}

void registerBackupRoutes(api::Router& r, App& app, ServerManager& sm) {
  // Returns the backups newest first, as backups() orders them.
  r.handleJSON("GET /api/servers/{id}/backups", [&sm](api::Request& req) -> Result<Json> {
    auto c = getServer(sm, req);
    if (!c) return c.error();
    Json list = Json::array();
    for (const auto& b : sm.backups(c->id)) list.push_back(toJson(b));
    return list;
  });
  r.handleJSON("POST /api/servers/{id}/backups", [&app, &sm](api::Request& req) -> Result<Json> {
    auto c = getServer(sm, req);
    if (!c) return c.error();
    auto task = app.tasks.Run("Копия мира «" + c->name + "»", [&sm, id = c->id](const Context& ctx, Task& t) -> Status {
      auto name = sm.Backup(ctx, &t, id);
      if (!name) return name.error();
      t.SetResult(Json{{"backup", *name}});
      return {};
    });
    // The request returns the task id at once, while the backup itself runs in the task.
    return Json{{"taskId", task->ID()}};
  });
  r.handleJSON("POST /api/servers/{id}/backups/{name}/restore", [&app, &sm](api::Request& req) -> Result<Json> {
    auto c = getServer(sm, req);
    if (!c) return c.error();
    // These checks let the request fail at once. Restore repeats both under the lock, since the
    // state can change before the task runs.
    if (sm.AnyRunningID(c->id)) return Error("сначала остановите сервер");
    if (!findBackup(sm, c->id, req.param("name"))) return Error("копия не найдена");
    auto task = app.tasks.Run("Возврат мира «" + c->name + "»",
                              [&sm, id = c->id, name = req.param("name")](const Context& ctx, Task& t) {
                                return sm.Restore(ctx, &t, id, name);
                              });
    return Json{{"taskId", task->ID()}};
  });
  r.handleJSON("DELETE /api/servers/{id}/backups/{name}", [&sm](api::Request& req) -> Result<Json> {
    auto c = getServer(sm, req);
    if (!c) return c.error();
    if (auto st = sm.DeleteBackup(c->id, req.param("name")); !st) return st.error();
    // A successful delete answers with an empty Json value.
    return Json();
  });
}

}  // namespace servers
}  // namespace tavro
