#pragma once
// The mod-repair module: checking and fixing an instance's mods, reading its crashes, and
// merging instances (which ends in a fixer run).
#include "app/app.h"

namespace tavro::modfix {

class ModfixModule final : public Module {
 public:
  void registerRoutes(api::Router& r, App& app) override;
};

}  // namespace tavro::modfix
