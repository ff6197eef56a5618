#pragma once
// server.properties: lines of key=value. Writing replaces only the lines of the keys being
// set and keeps everything else byte for byte (comments, blank lines, unknown keys, their
// order, CRLF endings). Java servers read the file with Java's properties escapes; Bedrock
// servers read it plainly, so each side is read and written in its own mode.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tavro {

using Properties = std::map<std::string, std::string>;

struct PropLine {
  std::string key;
  std::string raw;  // the value as written, escapes not resolved
  bool isProperty = false;
};

// A line without its line feed (a trailing carriage return is ignored). Blank lines and
// those starting with "#" or "!" are no property; the separator is the first ":" or "="
// not escaped by a backslash; key and value are trimmed; a line without separator is a key
// with an empty value. Keys keep their escapes.
PropLine splitPropLine(std::string_view line);
// Java escapes: \n, \t, \uXXXX (surrogate pairs joined, a lone surrogate gives U+FFFD, a
// malformed \u gives "u"), any other escaped character stands for itself.
std::string unescapeProp(std::string_view raw);
// Java-mode text of a value: backslash, line feed, ":" and "=" escaped, everything from
// U+007F up written as \uxxxx (UTF-16 halves above U+FFFF).
std::string escapeProp(std::string_view value);

enum class PropMode { java, bedrock };
struct ServerConfig;
// Bedrock servers read their files plainly; every other kind is a Java server.
PropMode propMode(const ServerConfig& c);

// The file's properties, later lines winning; empty when it cannot be read. Java mode
// resolves escapes; Bedrock's format has none, so there values are taken as written.
Properties readProperties(const std::filesystem::path& path, PropMode mode = PropMode::java);
// Sets `values` in the file: lines of those keys are replaced (every one of them when a key
// repeats), keys the file lacks are appended in byte order, the file ends with one line
// feed and is replaced atomically. Bedrock mode writes values plainly with line feeds
// turned into spaces.
Status writeProperties(const std::filesystem::path& path, const Properties& values, PropMode mode);

}  // namespace tavro
