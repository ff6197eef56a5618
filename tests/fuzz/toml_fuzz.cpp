// The TOML subset reader and the mods.toml parser over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modfix/mod_formats.h"
#include "modfix/toml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tavro::tomlTables(text);
  tavro::ModInfo mod;
  tavro::parseModsToml(text, mod, "fallback");
  return 0;
}
