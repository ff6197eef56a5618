#pragma once
// Small text helpers shared by the utilities.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavro {

// Length in bytes of the valid UTF-8 sequence that starts `text`, with its code point in
// `codePoint`; 0 when `text` does not start with one.
size_t utf8SequenceLength(std::string_view text, int32_t& codePoint);

// Calls fn(codePoint, bytes) for each character of UTF-8 text. A byte that does not start a
// valid sequence is passed alone with code point -1.
template <typename Fn>
void forEachChar(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    int32_t cp = -1;
    size_t n = utf8SequenceLength(text, cp);
    if (n == 0) {
      n = 1;
      cp = -1;
    }
    fn(cp, text.substr(0, n));
    text.remove_prefix(n);
  }
}

// `s` without the characters of `chars` at either end; by default ASCII white space.
std::string_view trim(std::string_view s, std::string_view chars = " \t\r\n\v\f");

// The first n characters (not bytes) of UTF-8 text.
std::string firstChars(std::string_view text, size_t n);

// Unicode lower case of UTF-8 text; bytes that are not valid UTF-8 are kept as they are.
std::string lowerUtf8(std::string_view text);

// `s` with every occurrence of `from` (not empty) replaced by `to`, left to right; text put in
// is not searched again.
std::string replaceAll(std::string s, std::string_view from, std::string_view to);

// `s` up to its first line break (CR or LF).
std::string firstLine(std::string_view s);

// The last n lines of text, trailing line breaks dropped, joined by "\n" with none at the end.
std::string lastLines(std::string_view text, int n);

}  // namespace tavro
