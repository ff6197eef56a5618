/*
 * Routes catalogue calls to one of two clients by source name; any source other than exactly
 * "curseforge", an empty one included, goes to Modrinth.
 */
#include "catalog/search.h"

#include "catalog/curseforge.h"
#include "catalog/modrinth.h"

namespace tavro {

Result<SearchResult> searchContent(const Context& ctx, App& app, const std::string& source, const SearchQuery& q) {
  // The type outranks the source here: type "bedrock" goes to CurseForge even with source
  // "modrinth".
  if (source == "curseforge" || q.type == "bedrock") return cfSearch(ctx, app, q);
  return modrinthSearch(ctx, app, q);
}

Result<std::vector<ContentVersion>> contentVersions(const Context& ctx, App& app, const std::string& source,
                                                    const std::string& projectId, const std::string& type,
                                                    const std::string& gameVersion, const std::string& loader) {
  // Unlike search, there is no Bedrock check here; only the source decides.
  if (source == "curseforge") return cfVersions(ctx, app, projectId, type, gameVersion, loader);
  return modrinthVersions(ctx, app, projectId, type, gameVersion, loader);
}

}  // namespace tavro
