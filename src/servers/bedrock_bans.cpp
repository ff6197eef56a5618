// The launcher's own ban list of a Bedrock server, whose console has no ban command.
#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "servers/server_manager.h"
#include "util/files.h"
#include "util/text.h"

namespace tavro {

std::filesystem::path bedrockBansPath(const App& app, const std::string& id) {
  return app.dataDir / "servers" / pathFromUtf8(id) / "tavro-bans.json";
}

bool bedrockBanned(const App& app, const std::string& id, const std::string& name) {
  auto list = readJSON(bedrockBansPath(app, id));
  if (!list || !list->is_array()) return false;
  std::string wanted = lowerUtf8(name);
  for (const auto& entry : *list) {
    std::string banned;
    if (jget(entry, "name", banned) && lowerUtf8(banned) == wanted) return true;
  }
  return false;
}

}  // namespace tavro
