/*
 * Downloads a Bedrock file listed by CurseForge into the data folder and hands it to the system's
 * handler. installBedrockContent chooses and downloads the file, then calls importBedrockFile.
 * That function opens known pack types, or otherwise the containing folder, and leaves a note in
 * the task result.
 */
#include "catalog/bedrock.h"

#include "app/app.h"
#include "catalog/curseforge.h"
#include "catalog/install.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "platform/platform.h"
#include "tasks/task.h"
#include "util/names.h"
#include "util/text.h"

namespace tavro {
namespace {

// The lower-cased text from the last dot of the base name on; empty without one.
std::string extensionOf(const std::string& path) {
  auto base = path.find_last_of("/\\");
  auto dot = path.rfind('.');
  // A dot before the last separator belongs to a folder, so "dir.x/file" gives "". "pack.MCPACK"
  // gives ".mcpack".
  if (dot == std::string::npos || (base != std::string::npos && dot < base)) return "";
  return lowerUtf8(path.substr(dot));
}

}  // namespace

Status installBedrockContent(App& app, const Context& ctx, Task* task, const InstallRequest& req) {
  // No game version or loader is passed, so every listed file is a candidate.
  auto files = cfVersions(ctx, app, req.projectId, "bedrock", "", "");
  if (!files) return files.error();
  const ContentVersion* chosen = nullptr;
  for (const auto& f : *files)
    if (req.versionId.empty() || f.id == req.versionId) {
      chosen = &f;
      break;
    }
  if (!chosen) return Error("файлы не найдены");
  if (chosen->fileUrl.empty())
    return errorf("автор запретил скачивание через лаунчеры — скачайте вручную: {}", chosen->pageUrl);
  if (task) task->Msg("Скачиваю " + chosen->fileName);
  // The file name is sanitised before it is joined under the data folder.
  auto dest = app.dataDir / "bedrock" / pathFromUtf8(sanitizeName(chosen->fileName));
  if (auto st = downloadVersionFile(ctx, *chosen, dest); !st) return st;
  return importBedrockFile(task, dest);
}

Status importBedrockFile(Task* task, const std::filesystem::path& file) {
  std::string ext = extensionOf(pathToUtf8(file));
  if (ext == ".mcpack" || ext == ".mcaddon" || ext == ".mcworld" || ext == ".mctemplate") {
    if (task) task->Msg("Открываю в Minecraft Bedrock: " + pathToUtf8(file.filename()));
    // A failure to open is returned to the caller, wrapped with a message.
    if (auto st = platform::openFile(file); !st) return wrap(st.error(), "не удалось открыть файл");
    if (task) task->SetResult(Json{{"note", "Minecraft откроется и сам импортирует файл"}});
    return {};
  }
  // The folder is a convenience; the file is there either way.
  (void)platform::openFolder(file.parent_path());
  if (task)
    task->SetResult(
        Json{{"note", "Файл скачан (" + ext + "). Это не .mcaddon/.mcpack — открыл папку, распакуйте вручную"}});
  return {};
}

}  // namespace tavro
