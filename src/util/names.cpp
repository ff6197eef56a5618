/*
 * Derives file names and identifiers from free text using the text helpers. sanitizeName replaces
 * forbidden bytes one by one, then trims and shortens. slugify lowers the text, keeps ASCII
 * letters and digits, transliterates Cyrillic letters from the table and turns every other run
 * into a single hyphen.
 */
#include "util/names.h"

#include <array>
#include <utility>

#include "util/text.h"

namespace tavro {
namespace {

bool forbiddenInName(unsigned char c) {
  // Works byte by byte, so multi-byte UTF-8 characters pass through untouched; only ASCII bytes
  // are replaced.
  return c < 0x20 || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

// Hard and soft signs are left out on purpose: they carry no sound of their own.
constexpr std::array<std::pair<char32_t, const char*>, 31> kTranslit{{
    {U'а', "a"},  {U'б', "b"},  {U'в', "v"},   {U'г', "g"},  {U'д', "d"},  {U'е', "e"},
    {U'ё', "e"},  {U'ж', "zh"}, {U'з', "z"},   {U'и', "i"},  {U'й', "y"},  {U'к', "k"},
    {U'л', "l"},  {U'м', "m"},  {U'н', "n"},   {U'о', "o"},  {U'п', "p"},  {U'р', "r"},
    {U'с', "s"},  {U'т', "t"},  {U'у', "u"},   {U'ф', "f"},  {U'х', "h"},  {U'ц', "c"},
    {U'ч', "ch"}, {U'ш', "sh"}, {U'щ', "sch"}, {U'ы', "y"},  {U'э', "e"},  {U'ю', "yu"},
    {U'я', "ya"},
}};

const char* transliterate(int32_t cp) {
  for (const auto& [from, to] : kTranslit)
    if (static_cast<int32_t>(from) == cp) return to;
  return nullptr;
}

}  // namespace

std::string sanitizeName(std::string_view text) {
  std::string replaced(text);
  for (char& c : replaced)
    if (forbiddenInName(static_cast<unsigned char>(c))) c = '_';
  std::string_view trimmed = trim(replaced, " .");

  std::string out = firstChars(trimmed, 80);
  return out.empty() ? "file" : out;
}

std::string slugify(std::string_view text) {
  std::string out;
  forEachChar(lowerUtf8(text), [&](int32_t cp, std::string_view) {
    // Example: "Мой мир!" lowers to "мой мир!" and builds "moy-mir-", which is trimmed to
    // "moy-mir". No hyphen is added to an empty out, so leading separators vanish.
    if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9'))
      out += static_cast<char>(cp);
    else if (const char* latin = transliterate(cp))
      out += latin;
    else if (!out.empty() && out.back() != '-')
      out += '-';
  });
  constexpr size_t kMaxBytes = 32;
  std::string slug(trim(out, "-"));
  // A cut at 32 bytes can end in a hyphen, so the result is trimmed again; the output is all
  // ASCII, so no character is split.
  if (slug.size() > kMaxBytes) slug = std::string(trim(std::string_view(slug).substr(0, kMaxBytes), "-"));
  return slug.empty() ? "item" : slug;
}

}  // namespace tavro
