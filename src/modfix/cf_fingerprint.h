#pragma once
// The fingerprint CurseForge identifies files by.
#include <cstdint>
#include <string_view>

namespace tavro {

// 32-bit MurmurHash2 (seed 1) of the bytes with every tab, line feed, carriage return and space
// left out; the length hashed is the length without them.
uint32_t cfFingerprint(std::string_view bytes);

}  // namespace tavro
