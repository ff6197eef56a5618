#pragma once
// The web client's files, embedded into the executable at build time.
#include <string_view>
#include <vector>

namespace tavro::web {

struct Asset {
  std::string_view path;  // "/index.html", "/fonts/x.ttf"
  std::string_view data;
};

// Every embedded file, in the order the build found them.
const std::vector<Asset>& assets();

}  // namespace tavro::web
