#pragma once
// Ordering of version strings of any scheme (1.20.1, 1.20-pre1, b1.7.3, 0.15.11+build.2).
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// -1, 0 or 1. The strings are compared token by token, tokens being runs of digits or of
// ASCII letters; two numbers compare by value (of any length), anything else byte-wise, and
// when one runs out of tokens first it is the smaller: 1.20 < 1.20.1 and 1.20 < 1.20-pre1.
int compareVersions(std::string_view a, std::string_view b);

// Greatest first. Not stable: versions that compare equal may come in any order.
void sortVersionsDesc(std::vector<std::string>& versions);

}  // namespace tavro
