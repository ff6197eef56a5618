#include "instances/routes.h"

#include <set>

#include "api/router.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "core/utf8_path.h"
#include "game/prepare.h"
#include "game/versions.h"
#include "instances/instance.h"
#include "instances/loader_install.h"
#include "platform/platform.h"
#include "tasks/task.h"
#include "util/text.h"

namespace tavro::instances {
namespace {

const std::set<std::string> kContentFolders = {"mods",    "resourcepacks", "shaderpacks", "saves",
                                               "plugins", "datapacks",     "screenshots", "worlds"};

Result<Json> create(App& app, api::Request& req) {
  auto body = api::readBody(req);
  Json b = body ? *body : Json();
  std::string name, mcVersion, loader, loaderVersion;
  jget(b, "name", name);
  jget(b, "mcVersion", mcVersion);
  jget(b, "loader", loader);
  jget(b, "loaderVersion", loaderVersion);
  if (mcVersion.empty()) return Error("выберите версию Minecraft");
  if (auto st = checkVersionId(mcVersion); !st) return st.error();
  if (!loaderVersion.empty())
    if (auto st = checkLoaderVersion(loaderVersion); !st) return st.error();
  Instance inst = newInstance(name, mcVersion, loader, loaderVersion);
  if (auto st = saveInstance(app, inst); !st) return st.error();
  auto task = app.tasks.Run("Установка «" + inst.name + "»", [&app, inst](const Context& ctx, Task& t) {
    return installInstance(app, ctx, &t, inst);
  });
  return Json{{"instance", instanceView(app, inst)}, {"taskId", task->ID()}};
}

Result<Json> patch(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return inst.error();
  auto body = api::readBody(req);
  if (!body) return body.error();
  std::string name;
  if (jget(*body, "name", name) && !trim(name).empty()) inst->name = std::string(trim(name));
  jget(*body, "memoryMB", inst->memoryMB);
  jget(*body, "jvmArgs", inst->jvmArgs);
  jget(*body, "javaPath", inst->javaPath);
  jget(*body, "color", inst->color);
  if (auto st = saveInstance(app, *inst); !st) return st.error();
  return instanceView(app, *inst);
}

Result<Json> repair(App& app, api::Request& req) {
  auto inst = getInstance(app, req.param("id"));
  if (!inst) return inst.error();
  auto task = app.tasks.Run("Проверка «" + inst->name + "»", [&app, inst = *inst](const Context& ctx, Task& t) -> Status {
    if (inst.versionId.empty() || !inst.installed) return installInstance(app, ctx, &t, inst);
    auto p = prepareVersion(app, ctx, &t, inst.versionId, instanceGameDir(app, inst), true, inst.javaPath);
    if (!p) return p.error();
    return {};
  });
  return Json{{"taskId", task->ID()}};
}

}  // namespace

void registerRoutes(api::Router& r, App& app) {
  r.handleJSON("GET /api/instances", [&app](api::Request&) -> Result<Json> {
    Json list = Json::array();
    for (const auto& i : listInstances(app)) list.push_back(instanceView(app, i));
    return list;
  });
  r.handleJSON("POST /api/instances", [&app](api::Request& req) { return create(app, req); });
  r.handleJSON("GET /api/instances/{id}", [&app](api::Request& req) -> Result<Json> {
    auto inst = getInstance(app, req.param("id"));
    if (!inst) return inst.error();
    Json v = instanceView(app, *inst);
    v["dir"] = pathToUtf8(instanceGameDir(app, *inst));
    return v;
  });
  r.handleJSON("PATCH /api/instances/{id}", [&app](api::Request& req) { return patch(app, req); });
  r.handleJSON("DELETE /api/instances/{id}", [&app](api::Request& req) -> Result<Json> {
    if (auto st = deleteInstance(app, req.param("id")); !st) return st.error();
    return Json();
  });
  r.handleJSON("POST /api/instances/{id}/repair", [&app](api::Request& req) { return repair(app, req); });
  r.handleJSON("POST /api/instances/{id}/open", [&app](api::Request& req) -> Result<Json> {
    auto inst = getInstance(app, req.param("id"));
    if (!inst) return inst.error();
    auto dir = instanceGameDir(app, *inst);
    std::string kind = req.queryValue("kind");
    if (kContentFolders.count(kind)) dir /= kind;
    if (auto st = platform::openFolder(dir); !st) return st.error();
    return Json();
  });
}

}  // namespace tavro::instances
