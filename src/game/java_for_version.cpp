/*
 * Picks the Java runtime for a vanilla Minecraft version: it ensures the version file exists,
 * reads its runtime requirement and provisions that runtime.
 */
#include "game/java_for_version.h"

#include "game/versions.h"
#include "java/provision.h"

namespace tavro {

Result<std::filesystem::path> javaForVersion(App& app, const Context& ctx, Task* task, const std::string& mcVersion) {
  if (auto st = ensureVanillaVersion(ctx, app, mcVersion); !st) return st.error();
  auto version = readVersionFile(app, mcVersion);
  if (!version) return version.error();
  // Missing runtime info, or an empty component, falls back to jre-legacy with major version 8.
  if (!version->javaVersion || version->javaVersion->component.empty()) return ensureJava(app, ctx, task, "jre-legacy", 8);
  return ensureJava(app, ctx, task, version->javaVersion->component, version->javaVersion->majorVersion);
}

}  // namespace tavro
