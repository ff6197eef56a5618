#pragma once
// The machine's memory and the default game memory derived from it.

namespace tavro {

// Physical memory in MiB; 8192 when the query fails.
int totalMemoryMB();
// Default maximum game memory in MiB for a machine with `totalMB` of memory.
int defaultMemoryMB(int totalMB);
int defaultMemoryMB();

}  // namespace tavro
