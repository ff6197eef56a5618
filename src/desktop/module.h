#pragma once
// The desktop integration module: the official launcher (export, profiles taken over, the
// launch mode) and the Bedrock client (detection kept a minute, launch, imports). Per App,
// the Windows folders it works with and the last detection.
#include "app/app.h"
#include "desktop/bedrock_client.h"
#include "desktop/official.h"

namespace tavro::desktop {

class DesktopModule final : public Module {
 public:
  // Hands the instances and accounts modules the parts of their routes that are ours.
  explicit DesktopModule(App& app);

  DesktopFacts facts = desktopFactsFromEnv();
  BedrockCache bedrock;

  void registerRoutes(api::Router& r, App& app) override;
};

}  // namespace tavro::desktop
