/*
 * Turns one server's console output into changes on its process record. A start-up summary line
 * moves the status from "starting" to "running", and join and leave lines in either console format
 * add names to, or remove them from, the set of players online. Each pattern is compiled once, on
 * first use, and kept in a function-local static.
 */
#include "servers/server_proc.h"

#include <re2/re2.h>

#include "util/text.h"

namespace tavro {
namespace {

// Floodgate puts "." (or "*") before the names of Bedrock players on a Java server.
const RE2& javaJoin() {
  // Captures 2 to 16 letters, digits or underscores, plus an optional leading "." or "*" that
  // stays in the name: ": .Steve joined the game" gives ".Steve".
  static const RE2 re(": ([.*]?[A-Za-z0-9_]{2,16}) joined the game");
  return re;
}
const RE2& javaLeave() {
  static const RE2 re(": ([.*]?[A-Za-z0-9_]{2,16}) left the game");
  return re;
}
const RE2& bedrockJoin() {
  // The name runs up to the first comma, so it may contain spaces; a line with no comma after the
  // name does not match.
  static const RE2 re("Player connected: ([^,]+),");
  return re;
}
const RE2& bedrockLeave() {
  static const RE2 re("Player disconnected: ([^,]+),");
  return re;
}

// The cheap test first: almost every console line is neither a join nor a leave.
bool match(std::string_view line, std::string_view marker, const RE2& re, std::string& name) {
  if (line.find(marker) == std::string_view::npos) return false;
  if (!RE2::PartialMatch(line, re, &name)) return false;
  // A name that is only whitespace is treated as no match.
  name = std::string(trim(name));
  return !name.empty();
}

}  // namespace

ConsoleEffects applyConsoleLine(ServerProc& p, std::string_view line) {
  ConsoleEffects fx;
  // Only a record that is still "starting" can switch, so later lines never turn a stopping server
  // back to "running"; either marker counts, whichever kind of server printed it.
  if (p.status == "starting" &&
      (line.find("Done (") != std::string_view::npos || line.find("Server started.") != std::string_view::npos)) {
    p.status = "running";
    if (p.geyserFinish) {
      // The flag is cleared under the caller's lock, so the finishing effect is reported at most
      // once per record.
      p.geyserFinish = false;
      fx.finishGeyser = true;
    }
  }
  std::string name;
  // The four checks are independent and share `name`; `players` is a set, so a repeated join
  // leaves one entry, but `fx.joined` gets the name every time.
  if (match(line, " joined the game", javaJoin(), name)) {
    p.players.insert(name);
    fx.joined.push_back(name);
  }
  if (match(line, "Player connected: ", bedrockJoin(), name)) {
    p.players.insert(name);
    fx.joined.push_back(name);
  }
  // Erasing a name that is not in the set does nothing.
  if (match(line, " left the game", javaLeave(), name)) p.players.erase(name);
  if (match(line, "Player disconnected: ", bedrockLeave(), name)) p.players.erase(name);
  return fx;
}

std::string replaceInvalidUtf8(std::string text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) i++;
  // Pure-ASCII text is returned without building a copy.
  if (i == text.size()) return text;
  std::string out = text.substr(0, i);
  // The ASCII prefix is copied as is; after it, each piece that forEachChar reports with a
  // negative code point becomes one "?".
  forEachChar(std::string_view(text).substr(i), [&](int32_t cp, std::string_view bytes) {
    if (cp < 0)
      out += '?';
    else
      out += bytes;
  });
  return out;
}

}  // namespace tavro
