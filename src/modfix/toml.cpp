#include "modfix/toml.h"

#include <unordered_map>

#include "util/text.h"

namespace tavro {
namespace {

using Lines = std::vector<std::string_view>;

Lines trimmedLines(std::string_view text) {
  Lines lines;
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    lines.push_back(trim(text.substr(start, nl - start)));
    start = nl + 1;
  }
  return lines;
}

// The quoted string whose opening quote is s[k]; leaves k on the closing quote (or at the end
// when there is none) and reports whether it was closed. In double quotes a backslash drops
// itself and keeps the next character.
std::string quoted(std::string_view s, size_t& k, bool& closed) {
  char q = s[k];
  std::string out;
  closed = false;
  for (++k; k < s.size(); ++k) {
    if (s[k] == q) {
      closed = true;
      return out;
    }
    if (q == '"' && s[k] == '\\' && k + 1 < s.size()) ++k;
    out += s[k];
  }
  return out;
}

// A string opened by three quotes: up to the same three quotes, on this line or a later one
// (lines joined with line feeds). Moves i to the last line it used.
std::string multiLine(std::string_view rest, std::string_view quotes, const Lines& lines, size_t& i) {
  size_t end = rest.find(quotes);
  if (end != std::string_view::npos) return std::string(rest.substr(0, end));
  std::string out(rest);
  while (++i < lines.size()) {
    out += '\n';
    end = lines[i].find(quotes);
    if (end != std::string_view::npos) {
      out += lines[i].substr(0, end);
      return out;
    }
    out += lines[i];
  }
  return out;
}

// An array that opens at the start of `first`: read across lines until its brackets balance,
// brackets and "#" inside strings not counting. Returns the strings that are direct items and
// moves i to the last line it used.
std::vector<std::string> arrayItems(std::string_view first, const Lines& lines, size_t& i) {
  std::vector<std::string> items;
  int depth = 0;
  for (std::string_view line = first;;) {
    for (size_t k = 0; k < line.size(); ++k) {
      char c = line[k];
      if (c == '#') break;
      if (c == '[') {
        ++depth;
      } else if (c == ']') {
        if (--depth == 0) return items;
      } else if (c == '"' || c == '\'') {
        bool closed;
        std::string item = quoted(line, k, closed);
        if (depth == 1) items.push_back(std::move(item));
      }
    }
    if (i + 1 >= lines.size()) return items;
    line = lines[++i];
  }
}

struct Value {
  std::string text;
  std::vector<std::string> items;
  bool isArray = false;
};

Value readValue(std::string_view v, const Lines& lines, size_t& i) {
  Value out;
  if (v.starts_with("\"\"\"") || v.starts_with("'''")) {
    out.text = multiLine(v.substr(3), v.substr(0, 3), lines, i);
  } else if (v.starts_with('"') || v.starts_with('\'')) {
    size_t k = 0;
    bool closed;
    out.text = quoted(v, k, closed);
    if (v[0] == '\'' && !closed) out.text.clear();
  } else if (v.starts_with('[')) {
    out.items = arrayItems(v, lines, i);
    out.isArray = true;
  } else {
    out.text = trim(tomlStripComment(v));
  }
  return out;
}

std::string withoutQuotes(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '"' && c != '\'') out += c;
  return out;
}

}  // namespace

std::string TomlTable::get(std::string_view key) const {
  auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

std::string_view tomlStripComment(std::string_view line) { return line.substr(0, line.find('#')); }

TomlTables tomlTables(std::string_view text) {
  TomlTables out;
  std::unordered_map<std::string, size_t> groupIndex;
  enum class Dest { none, mods, dependencies };
  Dest dest = Dest::none;
  bool inTable = false;
  std::string owner;
  TomlTable current;
  auto finishTable = [&] {
    if (dest == Dest::mods) {
      out.mods.push_back(std::move(current));
    } else if (dest == Dest::dependencies) {
      auto [it, added] = groupIndex.emplace(owner, out.dependencies.size());
      if (added) out.dependencies.emplace_back(owner, std::vector<TomlTable>());
      out.dependencies[it->second].second.push_back(std::move(current));
    }
    current = TomlTable();
  };

  Lines lines = trimmedLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with('[')) {
      finishTable();
      inTable = true;
      dest = Dest::none;
      std::string_view name = trim(trim(tomlStripComment(line), "[] "));
      if (line.starts_with("[[")) {
        if (name == "mods") {
          dest = Dest::mods;
        } else if (name.starts_with("dependencies.")) {
          dest = Dest::dependencies;
          owner = withoutQuotes(name.substr(13));
        }
      }
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(trim(trim(line.substr(0, eq)), "\"'"));
    Value value = readValue(trim(line.substr(eq + 1)), lines, i);
    if (!inTable) continue;
    if (value.isArray)
      current.arrays[key] = std::move(value.items);
    else
      current.arrays.erase(key);
    current.values[key] = std::move(value.text);
  }
  finishTable();
  return out;
}

}  // namespace tavro
