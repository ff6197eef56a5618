#pragma once
// The versions of a mod loader (fabric, quilt, forge, neoforge) that exist for one Minecraft
// version, newest first, read from the loaders' meta services and Maven repositories. Lists
// are kept for 15 minutes so switching back and forth in the instance dialog stays quick.
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"

namespace tavro {

struct App;

struct LoaderVersion {
  std::string version;  // as the loader's installer names it: 0.16.14, 1.20.1-47.3.0, 21.1.77
  bool stable = false;
  std::string tag;  // "рекомендуемая" or "новейшая" (Forge only); omitted when empty
};

Json toJson(const LoaderVersion& v);
void fromJson(const Json& j, LoaderVersion& v);

// The versions of `loader` for `mcVersion`, newest first; from memory when fetched less than
// 15 minutes ago. Failures are not kept, empty lists are. Unknown loaders (also "vanilla")
// give "неизвестный загрузчик <loader>".
Result<std::vector<LoaderVersion>> loaderVersions(const Context& ctx, App& app, const std::string& loader,
                                                  const std::string& mcVersion);

// The loader list of a Fabric-style meta service at `url`, in the service's order. The
// services answer 400 or 404 for Minecraft versions they do not support: an empty list.
Result<std::vector<LoaderVersion>> fabricLikeVersions(const Context& ctx, const std::string& url);

// Forge builds of `mcVersion` with the recommended and latest promotions tagged.
Result<std::vector<LoaderVersion>> forgeVersions(const Context& ctx, App& app, const std::string& mcVersion);

// The start of the NeoForge version numbers of `mcVersion`: 1.21.1 → "21.1.", 1.21 → "21.0.",
// and 1.20.1 → "1.20.1-", whose builds carry Forge-style numbers.
std::string neoforgePrefix(const std::string& mcVersion);
Result<std::vector<LoaderVersion>> neoforgeVersions(const Context& ctx, App& app,
                                                    const std::string& mcVersion);

// Every versioning/versions/version of the maven-metadata.xml at `url`, in document order.
Result<std::vector<std::string>> fetchMavenVersions(const Context& ctx, const std::string& url);

namespace api {
class Router;
}
namespace instances {
// GET /api/loaders?loader=&mc=
void registerLoaderRoutes(api::Router& r, App& app);
}  // namespace instances

}  // namespace tavro
