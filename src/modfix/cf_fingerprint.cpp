/*
 * Hashes the bytes in two passes over the same whitespace filter: the first counts the kept bytes,
 * because that count seeds the hash, and the second mixes them four at a time.
 */
#include "modfix/cf_fingerprint.h"

#include <algorithm>

namespace tavro {
namespace {

bool skipped(unsigned char b) { return b == 9 || b == 10 || b == 13 || b == 32; }

}  // namespace

uint32_t cfFingerprint(std::string_view bytes) {
  constexpr uint32_t m = 0x5bd1e995;
  auto kept = static_cast<uint32_t>(
      std::count_if(bytes.begin(), bytes.end(), [](char c) { return !skipped(static_cast<unsigned char>(c)); }));
  uint32_t h = 1 ^ kept;
  // Kept bytes gather little-endian into 4-byte words.
  uint32_t word = 0;
  int have = 0;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (skipped(b)) continue;
    word |= uint32_t(b) << (8 * have);
    if (++have < 4) continue;
    word *= m;
    word ^= word >> 24;
    word *= m;
    h = h * m ^ word;
    word = 0;
    have = 0;
  }
  // With 6 kept bytes, one full word is mixed in the loop and two bytes remain here; they are
  // folded in without the per-word multiplies.
  if (have > 0) {
    h ^= word;
    h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

}  // namespace tavro
