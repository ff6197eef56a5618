#include "servers/properties.h"

#include <fmt/core.h>

#include <optional>
#include <set>
#include <vector>

#include "servers/server_config.h"
#include "util/file_io.h"
#include "util/files.h"
#include "util/text.h"

namespace tavro {
namespace {

// Reads exactly the first four characters in either case. For example, "00e9xy" gives 0xE9. Fewer
// than four characters, or a non-hex one among them, gives nullopt.
std::optional<uint32_t> hex4(std::string_view s) {
  if (s.size() < 4) return std::nullopt;
  uint32_t v = 0;
  for (char c : s.substr(0, 4)) {
    v <<= 4;
    if (c >= '0' && c <= '9') v |= c - '0';
    else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
    else return std::nullopt;
  }
  return v;
}

// Encodes one code point as 1 to 4 bytes. For example, 0xE9 becomes C3 A9 and 0x1F600 becomes F0
// 9F 98 80.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 surrogate halves: high D800–DBFF and low DC00–DFFF.
bool isHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Bedrock values are written unchanged except for newlines, which become spaces so each value
// stays on one line.
std::string encodeValue(std::string_view value, PropMode mode) {
  if (mode == PropMode::java) return escapeProp(value);
  std::string out(value);
  for (char& c : out)
    if (c == '\n') c = ' ';
  return out;
}

}  // namespace

// A backslash skips the character after it, so in "a\=b=c" the split falls at the second '='. The
// key stays "a\=b", escape included, and the value is "c".
PropLine splitPropLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view t = trim(line);
  if (t.empty() || t.front() == '#' || t.front() == '!') return {};
  size_t sep = std::string_view::npos;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] == '\\') {
      i++;
      continue;
    }
    if (t[i] == '=' || t[i] == ':') {
      sep = i;
      break;
    }
  }
  if (sep == std::string_view::npos) return {std::string(t), "", true};
  return {std::string(trim(t.substr(0, sep))), std::string(trim(t.substr(sep + 1))), true};
}

// A backslash at the very end has nothing to escape, so it is kept as a literal backslash.
std::string unescapeProp(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); i++) {
    char c = raw[i];
    if (c != '\\' || i + 1 == raw.size()) {
      out += c;
      continue;
    }
    char e = raw[++i];
    if (e == 'n') {
      out += '\n';
    } else if (e == 't') {
      out += '\t';
    } else if (e == 'u') {
      // hex4 looks at the text after the 'u'. With fewer than four characters left it fails, which
      // leads to the malformed case.
      auto unit = hex4(raw.substr(i + 1));
      if (!unit) {
        out += 'u';
        continue;
      }
      // Moves to the last hex digit; the loop's i++ then steps past it.
      i += 4;
      uint32_t cp = *unit;
      if (isHigh(cp)) {
        std::optional<uint32_t> low;
        if (raw.substr(i + 1, 2) == "\\u") low = hex4(raw.substr(i + 3));
        if (low && isLow(*low)) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          i += 6;
        } else {
          cp = 0xFFFD;
        }
      } else if (isLow(cp)) {
        cp = 0xFFFD;
      }
      appendUtf8(out, cp);
    } else {
      out += e;
    }
  }
  return out;
}

std::string escapeProp(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  forEachChar(value, [&](int32_t cp, std::string_view bytes) {
    if (cp < 0) cp = 0xFFFD;  // not UTF-8: the file would not hold it either
    switch (cp) {
      case '\\': out += "\\\\"; return;
      case '\n': out += "\\n"; return;
      case ':': out += "\\:"; return;
      case '=': out += "\\="; return;
      default: break;
    }
    if (cp < 127) {
      out += bytes;
    } else if (cp <= 0xFFFF) {
      out += fmt::format("\\u{:04x}", cp);
    } else {
      uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      out += fmt::format("\\u{:04x}\\u{:04x}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    }
  });
  return out;
}

// Keys are stored as their raw text while Java-mode values are unescaped. A key repeated in the
// file keeps its last value.
Properties readProperties(const std::filesystem::path& path, PropMode mode) {
  Properties out;
  auto text = readFile(path);
  if (!text) return out;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    PropLine p = splitPropLine(rest.substr(0, nl));
    if (p.isProperty) out[p.key] = mode == PropMode::java ? unescapeProp(p.raw) : p.raw;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return out;
}

// Works in three steps: split the existing file into lines, replace the lines whose key is being
// set, then append keys not yet written. An unreadable file is treated as empty, so it is created
// holding only `values`.
Status writeProperties(const std::filesystem::path& path, const Properties& values, PropMode mode) {
  std::vector<std::string> lines;
  if (auto text = readFile(path)) {
    std::string_view body = *text;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    // The cut would take the carriage return of a CRLF file's last line too; it stays with
    // the line, so an untouched file of CRLF lines is written back as it was.
    if (text->size() > body.size() + 1 && (*text)[body.size()] == '\r' && (*text)[body.size() + 1] == '\n')
      body = std::string_view(text->data(), body.size() + 1);
    // Splits on LF only, so CRLF lines keep their '\r' and are written back unchanged.
    while (!body.empty()) {
      size_t nl = body.find('\n');
      lines.emplace_back(body.substr(0, nl));
      if (nl == std::string_view::npos) break;
      body.remove_prefix(nl + 1);
    }
  }
  std::set<std::string> written;
  // Keys are compared as raw text, so a key written with escapes in the file matches only an
  // identically escaped key in `values`.
  for (auto& line : lines) {
    PropLine p = splitPropLine(line);
    if (!p.isProperty) continue;
    auto it = values.find(p.key);
    if (it == values.end()) continue;
    // A replaced line is rewritten as plain "key=value", losing any spacing or ':' separator it
    // had, and any '\r' it carried.
    line = it->first + "=" + encodeValue(it->second, mode);
    written.insert(p.key);
  }
  for (const auto& [key, value] : values)  // std::map: ascending byte order
    if (!written.count(key)) lines.push_back(key + "=" + encodeValue(value, mode));
  std::string out;
  // Every line, including the last, gets one LF.
  for (const auto& line : lines) {
    out += line;
    out += '\n';
  }
  return writeFileAtomic(path, out);
}

// Only the "bedrock" type maps to Bedrock mode; every other type reads and writes with Java
// escapes.
PropMode propMode(const ServerConfig& c) { return isJavaServer(c.type) ? PropMode::java : PropMode::bedrock; }

}  // namespace tavro
