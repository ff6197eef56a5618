#pragma once
// The assistant's fixed texts: the built-in answers, chosen by keywords when no AI key is
// set or the service fails, and the system text the remote model is given.
#include <span>
#include <string_view>

namespace tavro::assistant {

struct CannedAnswer {
  std::string_view keywords;  // words separated by spaces, normalised like a question
  std::string_view answer;
};

// In table order, which decides between answers of equal score.
std::span<const CannedAnswer> cannedAnswers();

// Ends with "Состояние лаунчера сейчас:\n"; the live summary follows directly.
std::string_view systemText();

// The answer when no keyword matches.
inline constexpr std::string_view kNoMatch =
    "Пока я отвечаю без ИИ и этот вопрос не понял. Спросите про моды, серверы, бан и разбан, игру через интернет, "
    "вылеты, вход в аккаунт или музыку. Чтобы я понимал любые вопросы, вставьте ключ ИИ в Настройках → «ИИ-помощник».";

}  // namespace tavro::assistant
