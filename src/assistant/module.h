#pragma once
// The assistant module: POST /api/assistant. It keeps no state; the conversation lives in
// the web client.
#include "app/app.h"

namespace tavro::assistant {

class AssistantModule final : public Module {
 public:
  void registerRoutes(api::Router& r, App& app) override;
};

}  // namespace tavro::assistant
