// parseModBytes over arbitrary bytes: zip archives of any shape, nested or not.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modfix/cf_fingerprint.h"
#include "modfix/mod_jar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tavro::ModInfo mod = tavro::parseModBytes(bytes, 0);
  (void)mod.ids();
  (void)tavro::cfFingerprint(bytes);
  return 0;
}
