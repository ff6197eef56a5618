#pragma once
// Small text comparisons shared across modules.
#include <string_view>

namespace tavro {

// Equal ignoring ASCII letter case (header names, hexadecimal digests, JSON keys).
inline bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

}  // namespace tavro
