// lenientJSON and the JSON metadata parsers over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_impl.h"
#include "modfix/lenient_json.h"
#include "modfix/mod_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string fixed = tavro::lenientJSON(bytes);
  if (fixed.size() > bytes.size()) std::abort();  // the pass only drops or replaces characters
  (void)tavro::decodeMetadataJSON(fixed);
  tavro::ModInfo mod;
  std::vector<std::string> nested;
  tavro::parseFabricJSON(bytes, mod, nested);
  tavro::parseQuiltJSON(bytes, mod, nested);
  tavro::parseMcmodInfo(bytes, mod);
  return 0;
}
