#pragma once
// Reading a mod's jar: the metadata of every format it carries (Quilt, Fabric, NeoForge and
// Forge TOML, the old mcmod.info), the jars nested inside it, and its SHA-1. The jar is not
// trusted: every read is bounded, so a zip bomb, a chain of nested jars or a truncated
// archive gives fewer fields, never a hang or unbounded memory.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
#include "modfix/mod_info.h"

namespace tavro {

struct JarLimits {
  size_t entryBytes = size_t(64) << 20;   // one entry (a nested jar): only this much is read;
                                          // an archive's directory: a larger one is not read
  size_t metadataBytes = size_t(1) << 20; // one metadata file: only this much is read
  size_t totalBytes = size_t(256) << 20;  // all that is inflated for one jar and those inside it
  int nestedJars = 1000;                  // nested jars opened for one jar, all levels together
};

// Nested jars are followed this many levels deep.
inline constexpr int kMaxJarDepth = 3;

// The jar's metadata, its base name as file and the SHA-1 of its bytes. Only a failure to
// read the file is an error: a file that is no zip archive or whose metadata cannot be
// decoded gives a record with no more than file and sha1.
Result<ModInfo> readModJar(const std::filesystem::path& path);

// readModJar without the digest: only the archive's directory and the entries that matter
// are read.
Result<ModInfo> readModMeta(const std::filesystem::path& path, const JarLimits& limits = {});

// The metadata of a jar held in memory; `depth` is its nesting level (0 for a jar of its own).
// Anything that is not a readable zip archive gives an empty record.
ModInfo parseModBytes(std::string_view bytes, int depth, const JarLimits& limits = {});

// The manifest's Implementation-Version, empty when it has none.
std::string manifestVersion(std::string_view manifest);

}  // namespace tavro
