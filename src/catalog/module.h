#pragma once
// The catalogue module: searching and listing versions at Modrinth and CurseForge, with the
// CurseForge lookups kept per App.
#include <cstdint>
#include <map>
#include <string>

#include "app/app.h"
#include "catalog/install.h"
#include "core/shared_fetch.h"

namespace tavro::catalog {

class CatalogModule final : public Module {
 public:
  SharedFetch<std::map<std::string, int64_t>> cfClasses;  // class slug → class id
  SharedFetch<int64_t> cfBedrockGame;                     // found once, kept for good
  ServerTargets serverTargets;                            // set by the servers module

  void registerRoutes(api::Router& r, App& app) override;
};

}  // namespace tavro::catalog
