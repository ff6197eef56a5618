#pragma once
// The catalogue as the web client sees it: one search and one version listing that send
// each request to the catalogue it names.
#include <string>
#include <vector>

#include "catalog/records.h"
#include "core/context.h"
#include "core/error.h"

namespace tavro {

struct App;

// CurseForge for source "curseforge" and for Bedrock content (only CurseForge has it);
// Modrinth for everything else.
Result<SearchResult> searchContent(const Context& ctx, App& app, const std::string& source, const SearchQuery& q);
// CurseForge for source "curseforge", Modrinth for everything else.
Result<std::vector<ContentVersion>> contentVersions(const Context& ctx, App& app, const std::string& source,
                                                    const std::string& projectId, const std::string& type,
                                                    const std::string& gameVersion, const std::string& loader);

}  // namespace tavro
