#pragma once
// World backups of a server: zips under servers/<id>/backups named after their UTC time.
#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/json.h"

namespace tavro {

struct App;
class ServerManager;
namespace api {
class Router;
}

struct BackupInfo {
  std::string name;  // the file name, "2026-12-17T09-05-12Z.zip" (a "-2" before ".zip" when that second was taken)
  int64_t size = 0;
  clock::TimePoint created;
};
Json toJson(const BackupInfo& b);

struct ServerConfig;

namespace servers {
// PATCH /api/servers/{id}: `autoRestart` (boolean) and `keepBackups` (1..100).
void patchRecoverySettings(const Json& body, ServerConfig& c);
// GET and POST /api/servers/{id}/backups, POST …/backups/{name}/restore, DELETE …/backups/{name}.
void registerBackupRoutes(api::Router& r, App& app, ServerManager& sm);
}  // namespace servers

}  // namespace tavro
