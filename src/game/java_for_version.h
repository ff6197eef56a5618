#pragma once
// The Java a tool of one Minecraft version runs with (a loader installer, a server) when no
// loader version file is at hand to name it.
#include <filesystem>
#include <string>

#include "core/context.h"
#include "core/error.h"

namespace tavro {

struct App;
class Task;

// The Java home for the vanilla version `mcVersion`, fetching its version file when missing.
// A file that names no runtime stands for jre-legacy, Java 8.
Result<std::filesystem::path> javaForVersion(App& app, const Context& ctx, Task* task, const std::string& mcVersion);

}  // namespace tavro
