#pragma once
// The storm datapack's function texts, embedded from src/servers/storm/ at build time. They
// hold the placeholders {A}, {NAME}, {D} and {R}, filled per game version.
#include <string_view>
#include <vector>

namespace tavro {

struct StormTemplate {
  std::string_view path;  // "/storm/tick.mcfunction"
  std::string_view data;
};

const std::vector<StormTemplate>& stormTemplates();

}  // namespace tavro
