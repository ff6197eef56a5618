/*
 * Decodes UTF-8 with utf8proc one sequence at a time. forEachChar in the header drives lowerUtf8
 * and firstChars, passing each invalid byte through with code point -1. The remaining helpers work
 * on bytes.
 */
#include "util/text.h"

#include <utf8proc.h>

namespace tavro {

size_t utf8SequenceLength(std::string_view text, int32_t& codePoint) {
  utf8proc_int32_t cp = -1;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                            static_cast<utf8proc_ssize_t>(text.size()), &cp);
  // utf8proc_iterate returns a negative code for an invalid sequence, and that gives 0 just as
  // empty input does.
  if (n <= 0) return 0;
  codePoint = cp;
  return static_cast<size_t>(n);
}

std::string lowerUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachChar(text, [&](int32_t cp, std::string_view bytes) {
    if (cp < 0) {
      out += bytes;
      return;
    }
    if (cp < 0x80) {  // most names are ASCII: no need to ask the Unicode tables
      out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
      return;
    }
    utf8proc_uint8_t buf[4];
    // The lower-case form can have a different byte length, so it is encoded afresh.
    auto n = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  });
  return out;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  // The search resumes after the inserted text, so replacing "a" by "aa" in "aaa" gives "aaaaaa"
  // and ends.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string firstLine(std::string_view s) { return std::string(s.substr(0, s.find_first_of("\r\n"))); }

std::string lastLines(std::string_view text, int n) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (n <= 0) return {};
  // Walk back over n line breaks; what follows the n-th one is the answer.
  size_t start = text.size();
  for (int i = 0; i < n; ++i) {
    // Example: "x\ny\nz\n" with n of 2 is cut to "x\ny\nz", breaks are found at 3 and then 1, and
    // "y\nz" is returned. With fewer lines than n the whole text comes back.
    size_t brk = start == 0 ? std::string_view::npos : text.rfind('\n', start - 1);
    if (brk == std::string_view::npos) return std::string(text);
    start = brk;
  }
  return std::string(text.substr(start + 1));
}

std::string_view trim(std::string_view s, std::string_view chars) {
  size_t first = s.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

std::string firstChars(std::string_view text, size_t n) {
  std::string out;
  size_t count = 0;
  forEachChar(text, [&](int32_t, std::string_view bytes) {
    // An invalid byte counts as one character.
    if (count++ < n) out += bytes;
  });
  return out;
}

}  // namespace tavro
