#pragma once
// The record of one dedicated server, servers/<id>/tavro-server.json.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace tavro {

struct ServerConfig {
  std::string id;  // also the server's folder name
  std::string name;
  std::string type;  // one of the kinds of serverTypeTitle
  std::string mcVersion;
  std::string loaderVersion;  // what installation put there: loader, build or Bedrock version
  int memoryMB = 0;
  int port = 0;
  int64_t created = 0;
  bool installed = false;
  // Arguments after the Java options (or the Bedrock executable); null until installed.
  std::optional<std::vector<std::string>> command;
  int bedrockPort = 0;  // omitted when 0
  bool internet = false;  // omitted when false
  std::string hydraulicNote;  // omitted when empty
  bool autoRestart = false;  // start again after a crash; omitted when false
  int keepBackups = 0;  // world backups kept; 0 (omitted) means kDefaultKeepBackups
};

constexpr int kDefaultKeepBackups = 10;
inline int keptBackups(const ServerConfig& c) { return c.keepBackups > 0 ? c.keepBackups : kDefaultKeepBackups; }

Json toJson(const ServerConfig& c);
void fromJson(const Json& j, ServerConfig& c);

// "Vanilla", "Paper", …, "Java + Bedrock"; empty for an unknown kind.
std::string_view serverTypeTitle(std::string_view type);
inline bool isJavaServer(std::string_view type) { return type != "bedrock"; }

}  // namespace tavro
