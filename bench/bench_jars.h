#pragma once
// The 300 mod jars of mod_jar_bench.cpp (0.1–5 MB, Fabric, Forge and NeoForge alternating),
// built once per run and shared by the benchmarks that read a mods folder.
#include <filesystem>
#include <vector>

namespace tavro::bench {

const std::vector<std::filesystem::path>& modJarPaths();

}  // namespace tavro::bench
