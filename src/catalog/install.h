#pragma once
// Installing catalogue content: where a type goes in its target, which version is taken, the
// verified download, the removal of the project's older files, the sidecar record, and the
// required dependencies followed recursively. Modpacks (catalog/modpack.h) and Bedrock
// content (catalog/bedrock.h) are handed on.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog/records.h"
#include "core/context.h"
#include "core/error.h"

namespace tavro {

struct App;
class Task;

// Where content of one type goes: a folder below the target's game folder, and what the
// versions must fit.
struct ResolvedTarget {
  std::filesystem::path gameDir;
  std::string subFolder;  // relative to gameDir, "/" between folders
  std::string gameVersion;
  std::string loader;  // the instance's loader, or the server's kind
};

// A world's datapack folder as a `subFolder`: `world` joined safely below `worlds` (a world
// name comes from a request or a file anyone can edit, so it never leaves that folder).
Result<std::string> datapackFolder(const std::filesystem::path& worlds, const std::string& world);

// Servers are kept by a module built on this one; it answers for their targets (id, world,
// content type) once it is there.
using ServerTargets = std::function<Result<ResolvedTarget>(const std::string&, const std::string&, const std::string&)>;
void setServerTargets(App& app, ServerTargets targets);

// Errors are the user's: a vanilla instance takes no mods, plugins go to servers, a world
// name that leaves "saves" is refused, and so on.
Result<ResolvedTarget> resolveTarget(App& app, const std::string& kind, const std::string& id,
                                     const std::string& world, const std::string& type);

// One install run into one folder. Projects are keyed source + ":" + project id; each is
// visited once per run (cycles end there), and dependencies already present are skipped.
struct InstallRun {
  App& app;
  const Context& ctx;
  Task* task;  // receives the messages; may be null
  std::string type;
  ResolvedTarget target;
  std::set<std::string> seen;       // every project visited in this run
  std::set<std::string> installed;  // present in the folder, or installed by this run
};

// A run starting at depth 0: nothing seen yet, the folder's projects installed.
InstallRun newInstallRun(App& app, const Context& ctx, Task* task, std::string type, ResolvedTarget target);

// Installs one project and, for mods and plugins, its required dependencies down to depth 4.
// A project given only by a Modrinth version id is fetched by that id. The user's own choice
// (depth 0) is always installed again; a failing dependency becomes a task message.
Status installProjectRec(InstallRun& run, const std::string& source, std::string projectId,
                         const std::string& versionId, const std::string& title, const std::string& icon, int depth);

// The body of the install task.
Status installContent(App& app, const Context& ctx, Task* task, const InstallRequest& req);

// Removes the files (and their ".disabled" twins) that the sidecar records for this project
// in exactly `subFolder`, except `newFileName`, and drops their entries.
void removeOldProjectFiles(const std::filesystem::path& gameDir, const std::string& subFolder,
                           const std::string& source, const std::string& projectId, const std::string& newFileName);

// The first release, else the first version; null for an empty list.
const ContentVersion* pickBestVersion(const std::vector<ContentVersion>& versions);

// The project's title and icon at its catalogue; the project id and no icon when it cannot
// be asked.
std::pair<std::string, std::string> projectTitle(const Context& ctx, App& app, const std::string& source,
                                                 const std::string& projectId);

// Downloads a catalogue version's file to `dest`: under a temporary name, checked against
// the catalogue's digest (SHA-512 when given, else SHA-1), then renamed; a mismatch keeps
// nothing.
Status downloadVersionFile(const Context& ctx, const ContentVersion& v, const std::filesystem::path& dest);

}  // namespace tavro
