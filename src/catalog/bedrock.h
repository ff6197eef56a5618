#pragma once
// Bedrock add-ons, packs and worlds from CurseForge: downloaded into the data folder's
// "bedrock" folder and handed to the Bedrock client, which imports them itself.
#include <filesystem>

#include "catalog/records.h"
#include "core/context.h"
#include "core/error.h"

namespace tavro {

struct App;
class Task;

// The request's file (its first file without a version id), downloaded and checked, then
// imported.
Status installBedrockContent(App& app, const Context& ctx, Task* task, const InstallRequest& req);

// Opens .mcpack, .mcaddon, .mcworld and .mctemplate files with their handler; for anything
// else opens the file's folder, since the user has to unpack it by hand. The task result
// carries a note for the user.
Status importBedrockFile(Task* task, const std::filesystem::path& file);

}  // namespace tavro
