/*
 * Answers help-chat questions either by matching keywords against the built-in table or by sending
 * the recent conversation to a remote model. normWords turns questions and table keywords into the
 * same lower-cased stems of up to five characters, score counts the overlaps, and offlineAnswer
 * picks the winners. askAssistant builds the request from the last messages plus the system text
 * followed by assistantContext's live summary. It falls back to offlineAnswer when no key is set
 * or the service is busy or unreachable. scrub blanks stored secrets and mail-like text in task
 * errors before they enter that summary.
 */
#include "assistant/assistant.h"

#include <utf8proc.h>

#include <cctype>
#include <chrono>

#include "app/app.h"
#include "assistant/texts.h"
#include "core/json_fields.h"
#include "instances/instance.h"
#include "remote/json_request.h"
#include "servers/module.h"
#include "util/text.h"

namespace tavro {
namespace {

// Maps the JSON keys "role" and "content" onto ChatMessage for toJson and fromJson.
constexpr auto kChatMessageFields = fieldTable(field("role", &ChatMessage::role), field("content", &ChatMessage::content));

// Only this many of the latest messages are sent; with 20 messages the first 6 are left out.
constexpr size_t kHistory = 14;
constexpr size_t kMessageBytes = 4000;
// The error is cut to this many bytes before it is scrubbed.
constexpr size_t kTaskErrorBytes = 600;
constexpr std::string_view kDefaultModel = "claude-haiku-5-5";

// Latin-1 counts only cased letters and 0-9; beyond it every letter and decimal digit class.
bool wordChar(int32_t cp) {
  // A negative code point is never part of a word.
  if (cp < 0) return false;
  auto cat = utf8proc_category(cp);
  // Example: 'É' (Lu) and '7' count, while '_' and '-' split words.
  if (cp <= 0xFF) return (cp >= '0' && cp <= '9') || cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL;
  switch (cat) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

// Counts code points, not bytes, so "мод" is 3 even though it takes 6 bytes.
size_t charCount(std::string_view s) {
  size_t n = 0;
  forEachChar(s, [&](int32_t, std::string_view) { ++n; });
  return n;
}

// Each question word counts once when a keyword equals it or, for keywords of four or more
// characters, begins it.
int score(const std::vector<std::string>& question, const std::vector<std::string>& keywords) {
  int n = 0;
  for (const auto& q : question)
    for (const auto& k : keywords)
      if (q == k || (charCount(k) >= 4 && q.starts_with(k))) {
        ++n;
        break;
      }
  return n;
}

}  // namespace

Json toJson(const ChatMessage& m) { return kChatMessageFields.write(m); }
void fromJson(const Json& j, ChatMessage& m) { kChatMessageFields.read(j, m); }

std::vector<std::string> normWords(std::string_view text) {
  // Lower-cased first, so a capital Ё is read as е too.
  std::string low = replaceAll(lowerUtf8(text), "ё", "е");
  std::vector<std::string> words;
  std::string word;
  // Keeps the first five characters of the gathered word, so "поставить" becomes "поста". An empty
  // word, from separators that follow each other, is dropped, and so is a one-character word.
  auto flush = [&] {
    std::string cut = firstChars(word, 5);
    if (charCount(cut) > 1) words.push_back(std::move(cut));
    word.clear();
  };
  // Any non-word code point ends the current word, so "мод-пак" yields "мод" and "пак".
  forEachChar(low, [&](int32_t cp, std::string_view bytes) {
    if (wordChar(cp))
      word.append(bytes);
    else
      flush();
  });
  // Flushes the word that runs up to the end of the text.
  flush();
  return words;
}

std::string offlineAnswer(std::string_view question) {
  auto q = normWords(question);
  auto table = assistant::cannedAnswers();
  int best = 0, second = 0;
  size_t bestAt = 0, secondAt = 0;
  // Tracks the highest score and the runner-up with their table indexes. A score equal to the best
  // only replaces the runner-up, so earlier rows win ties.
  for (size_t i = 0; i < table.size(); ++i) {
    int s = score(q, normWords(table[i].keywords));
    if (s > best) {
      second = best, secondAt = bestAt;
      best = s, bestAt = i;
    } else if (s > second) {
      second = s, secondAt = i;
    }
  }
  if (best == 0) return std::string(assistant::kNoMatch);
  std::string out(table[bestAt].answer);
  // Example: scores 2, 3, 3 give the best at row 1 and an equal second at row 2, so both answers
  // are joined; a third equal row is left out.
  if (second == best) out += "\n\n" + std::string(table[secondAt].answer);
  return out;
}

namespace {

// An error text from a task may quote a service's answer: the secrets the settings hold and
// anything shaped like an e-mail address are blanked before it goes to the remote model.
std::string scrub(std::string text, const Settings& s) {
  for (const std::string* secret : {&s.aiKey, &s.cfApiKey, &s.token}) {
    auto value = trim(*secret);
    // Secrets shorter than four characters after trimming are not replaced.
    if (value.size() >= 4) text = replaceAll(std::move(text), value, "***");
  }
  // Scans every '@' and widens a run of mail characters on both sides of it.
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    auto isMailChar = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '+' || c == '%';
    };
    size_t from = at, to = at + 1;
    while (from > 0 && isMailChar(text[from - 1])) --from;
    while (to < text.size() && isMailChar(text[to])) ++to;
    if (from == at || text.find('.', at) >= to) continue;
    text.replace(from, to - from, "***");
    // The next search starts just after the replacement's first character, and "***" holds no '@'.
    at = from;
  }
  return text;
}

// The first `n` bytes; a character the cut splits becomes U+FFFD when the JSON is written.
std::string firstBytes(const std::string& s, size_t n) { return s.size() <= n ? s : s.substr(0, n); }

}  // namespace

std::string assistantContext(App& app) {
  Settings s = getSettings(app);
  // The model receives these Russian-labelled lines as the end of its system text; only tasks in
  // the "error" state add a line.
  std::string out = "Сборки:\n";
  for (const auto& i : listInstances(app))
    out += fmt::format("- {}: Minecraft {}, {} {}, установлена: {}\n", i.name, i.mcVersion, loaderTitle(i.loader),
                       i.loaderVersion, i.installed ? "true" : "false");
  out += "Серверы:\n";
  auto& servers = serverManager(app);
  for (const auto& c : servers.List()) {
    // Status and type title come from the server manager's view, and missing fields print as empty
    // text.
    Json v = servers.View(c);
    std::string status = v.value("status", "");
    out += fmt::format("- {}: {} {}, порт {}, статус {}\n", c.name, v.value("typeTitle", ""), c.mcVersion, c.port, status);
  }
  for (const auto& t : app.tasks.List())
    if (t.status == "error")
      out += fmt::format("Недавняя ошибка «{}»: {}\n", t.title, scrub(firstBytes(t.error, kTaskErrorBytes), s));
  return out;
}

Result<AssistantReply> askAssistant(App& app, const Context& ctx, const std::vector<ChatMessage>& messages) {
  if (messages.empty()) return Error("пустой вопрос");
  // The question is the last message's content, whatever its role.
  const std::string& question = messages.back().content;
  Settings s = getSettings(app);
  std::string key(trim(s.aiKey));
  // With no key the built-in table answers and ai stays false.
  if (key.empty()) return AssistantReply{offlineAnswer(question), false};

  Json sent = Json::array();
  size_t from = messages.size() > kHistory ? messages.size() - kHistory : 0;
  for (size_t i = from; i < messages.size(); ++i) {
    bool assistant = messages[i].role == "assistant";
    if (assistant && sent.empty()) continue;  // the list sent starts with the user
    // Any role other than "assistant" is sent as "user", and each content is cut to kMessageBytes.
    sent.push_back({{"role", assistant ? "assistant" : "user"}, {"content", firstBytes(messages[i].content, kMessageBytes)}});
  }
  std::string model(trim(s.aiModel));
  if (model.empty()) model = kDefaultModel;
  Json body = {{"model", model},
               {"max_tokens", 900},
               {"system", std::string(assistant::systemText()) + assistantContext(app)},
               {"messages", std::move(sent)}};
  // The request may take up to 60 seconds.
  auto answer = postJSON(ctx.withTimeout(std::chrono::seconds(60)), app.endpoints.anthropicApi + "/v1/messages", body,
                         {{"anthropic-version", "2023-06-01"}, {"x-api-key", key}});
  if (answer) {
    std::string text;
    // Text parts of the content array are joined, and other or malformed parts are skipped. An
    // answer with no text parts gives an empty reply that is still marked as the model's.
    if (auto content = answer->find("content"); content != answer->end() && content->is_array())
      for (const auto& part : *content)
        if (part.is_object() && part.value("type", "") == "text" && part.contains("text") && part["text"].is_string())
          text += part["text"].get<std::string>();
    return AssistantReply{std::string(trim(text)), true};
  }
  const Error& err = answer.error();
  if (const HTTPError* h = asHTTP(err)) {
    int c = h->Code;
    if (c == 401) return Error("ключ ИИ не подошёл — проверьте его в Настройках");
    // This check comes before the model check, so a 400 whose body mentions both "credit" and
    // "model" reports missing credit.
    if (c == 400 && h->Body.find("credit") != std::string::npos) return Error("на аккаунте с ключом закончились деньги для ИИ");
    if (c == 404 || (c == 400 && h->Body.find("model") != std::string::npos))
      return errorf("модель «{}» не найдена — выберите другую в Настройках", model);
    // Rate limits and server errors answer from the table with a note instead of failing.
    if (c == 429 || c >= 500)
      return AssistantReply{offlineAnswer(question) + "\n\n(ИИ сейчас перегружен, ответил встроенной подсказкой)", false};
  }
  // Any other failure, including one without an HTTP status, also falls back and quotes the error
  // text.
  return AssistantReply{offlineAnswer(question) + "\n\n(ИИ недоступен: " + err.text() + ")", false};
}

}  // namespace tavro
