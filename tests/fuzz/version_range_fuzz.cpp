// Version requirements in both notations over arbitrary text: the version is the input up to
// the first line feed, the range the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "modfix/version_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nl = input.find('\n');
  std::string_view version = input.substr(0, nl);
  std::string_view range = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
  for (bool maven : {false, true}) {
    tavro::RangeCheck r = tavro::versionSatisfies(version, range, maven);
    if (!r.known && !r.satisfied) std::abort();  // an unknown answer never objects
  }
  (void)tavro::semverAllOK(version, range);
  (void)tavro::mavenRangeOK(version, range);
  return 0;
}
