#include "util/versions.h"

#include <algorithm>

namespace tavro {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Returns the next token at or after `pos` and moves `pos` past it; empty when none is left.
std::string_view nextToken(std::string_view s, size_t& pos) {
  while (pos < s.size() && !isDigit(s[pos]) && !isLetter(s[pos])) ++pos;
  size_t start = pos;
  bool (*same)(char) = pos < s.size() && isDigit(s[pos]) ? isDigit : isLetter;
  while (pos < s.size() && same(s[pos])) ++pos;
  return s.substr(start, pos - start);
}

int sign(int v) { return (v > 0) - (v < 0); }

// Numbers of any length: without leading zeros, the longer one is greater, and equal
// lengths compare digit by digit.
int compareNumbers(std::string_view a, std::string_view b) {
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return sign(a.compare(b));
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  size_t pa = 0, pb = 0;
  for (;;) {
    std::string_view ta = nextToken(a, pa);
    std::string_view tb = nextToken(b, pb);
    if (ta.empty()) return tb.empty() ? 0 : -1;
    if (tb.empty()) return 1;
    int c = isDigit(ta[0]) && isDigit(tb[0]) ? compareNumbers(ta, tb) : sign(ta.compare(tb));
    if (c != 0) return c;
  }
}

void sortVersionsDesc(std::vector<std::string>& versions) {
  std::sort(versions.begin(), versions.end(),
            [](const std::string& x, const std::string& y) { return compareVersions(x, y) > 0; });
}

}  // namespace tavro
