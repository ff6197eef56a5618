#pragma once
// The subset of TOML that mod files use: array-of-tables headers, key = value lines with basic,
// literal and multi-line strings, bare values kept as text, and arrays of strings. Inline tables,
// dotted keys and escape translation are not supported.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro {

struct TomlTable {
  // Every key's value as text; an array's text is empty.
  std::map<std::string, std::string, std::less<>> values;
  // The string items of each array value, in order (other items are left out).
  std::map<std::string, std::vector<std::string>, std::less<>> arrays;

  // The value of `key`, empty when absent.
  std::string get(std::string_view key) const;
};

struct TomlTables {
  // The [[mods]] tables in file order.
  std::vector<TomlTable> mods;
  // The [[dependencies.<id>]] tables grouped by <id> (quotes removed); groups in the order of
  // their first table, tables of a group in file order.
  std::vector<std::pair<std::string, std::vector<TomlTable>>> dependencies;
};

TomlTables tomlTables(std::string_view text);

// The text before the first "#".
std::string_view tomlStripComment(std::string_view line);

}  // namespace tavro
