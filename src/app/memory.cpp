/*
 * Reads physical memory and maps it to a default game memory in four tiers.
 */
#include "app/memory.h"

#include "platform/platform.h"

namespace tavro {

int totalMemoryMB() {
  auto bytes = platform::totalMemoryBytes();
  if (!bytes) return 8192;
  // Shifting by 20 divides by 1048576: 16 GiB gives 16384 MiB, which picks 6144.
  return static_cast<int>(*bytes >> 20);
}

int defaultMemoryMB(int totalMB) {
  if (totalMB >= 16000) return 6144;
  if (totalMB >= 8000) return 4096;
  if (totalMB >= 6000) return 3072;
  return 2048;
}

int defaultMemoryMB() { return defaultMemoryMB(totalMemoryMB()); }

}  // namespace tavro
