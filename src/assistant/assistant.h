#pragma once
// The help chat: answers through the Anthropic Messages API when the user has stored an AI
// key, otherwise (or when the service is overloaded or unreachable) from the built-in table.
// Nothing survives between requests; the conversation lives in the web client.
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"

namespace tavro {

struct App;

struct ChatMessage {
  std::string role;  // "user" or "assistant"
  std::string content;
};

Json toJson(const ChatMessage& m);
void fromJson(const Json& j, ChatMessage& m);

struct AssistantReply {
  std::string text;
  bool ai = false;  // the remote model wrote it
};

// Lower-cased words ("ё" read as "е") cut to their first five characters; words of one
// character are dropped.
std::vector<std::string> normWords(std::string_view text);

// The best-scoring built-in answer (two when the top two tie), or the no-match text.
std::string offlineAnswer(std::string_view question);

// The live summary appended to the system text: instances, servers and failed tasks. It
// names no account, token, key or e-mail address.
std::string assistantContext(App& app);

// The reply to the last message of the conversation. Errors only for an empty conversation
// and for settings the user has to fix (rejected key, no credit, unknown model).
Result<AssistantReply> askAssistant(App& app, const Context& ctx, const std::vector<ChatMessage>& messages);

}  // namespace tavro
