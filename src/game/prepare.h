#pragma once
// Putting everything a version needs on disk: game jar, libraries, assets, logging
// configuration and a Java runtime.
#include <filesystem>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "game/libraries.h"
#include "game/version_file.h"

namespace tavro {

struct App;
class Task;

struct Prepared {
  VersionJSON V;                       // the effective (merged) version
  std::vector<std::string> Classpath;  // libraries in resolution order, the game jar last
  std::vector<ResolvedLib> Natives;    // archives to unpack before launch
  std::string JavaHome;                // a Java home, or the Java executable the user chose
  std::string AssetIndex;
  std::string GameAssets;
  std::string LoggingArg;
};

// Installation and repair pass checkHash = true; a launch passes false, so files already
// present are verified by size only. A non-empty javaOverride is used instead of providing
// Java.
Result<Prepared> prepareVersion(App& app, const Context& ctx, Task* task, const std::string& versionId,
                                const std::filesystem::path& gameDir, bool checkHash, const std::string& javaOverride);

// The file's size; 0 when it cannot be examined.
int64_t fileSize(const std::filesystem::path& path);

}  // namespace tavro
