/*
 * Registers POST /api/assistant, which reads the body's "messages" into ChatMessages and returns
 * the reply text with its "ai" flag.
 */
#include "assistant/module.h"

#include "api/router.h"
#include "assistant/assistant.h"
#include "core/json_fields.h"

namespace tavro::assistant {

void AssistantModule::registerRoutes(api::Router& r, App& app) {
  r.handleJSON("POST /api/assistant", [&app](api::Request& req) -> Result<Json> {
    std::vector<ChatMessage> messages;
    // A missing body or "messages" array gives an empty list, which askAssistant refuses; items
    // that are not objects are skipped.
    if (auto body = api::readBody(req))
      if (const Json* list = jfind(*body, "messages"); list && list->is_array())
        for (const auto& item : *list)
          if (item.is_object()) fromJson(item, messages.emplace_back());
    auto reply = askAssistant(app, req.ctx, messages);
    if (!reply) return reply.error();
    return Json{{"text", reply->text}, {"ai", reply->ai}};
  });
}

}  // namespace tavro::assistant
