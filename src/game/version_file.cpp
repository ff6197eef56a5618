#include "game/version_file.h"

#include "core/json_impl.h"
#include "util/text.h"

namespace tavro {
namespace {

const Json* jobject(const Json& j, std::string_view key) {
  const Json* v = jfind(j, key);
  return v && v->is_object() ? v : nullptr;
}

Json artifactMapJson(const std::map<std::string, Artifact>& m) {
  Json j = Json::object();
  for (const auto& [key, a] : m) j[key] = toJson(a);
  return j;
}

void readArtifactMap(const Json& j, std::string_view key, std::map<std::string, Artifact>& out) {
  const Json* m = jobject(j, key);
  if (!m) return;
  for (auto it = m->begin(); it != m->end(); ++it)
    if (it->is_object()) fromJson(*it, out[it.key()]);
}

template <typename T>
Json optionalJson(const std::optional<T>& v) {
  return v ? toJson(*v) : Json(nullptr);
}

Status readArgumentList(const Json& j, std::string_view key, std::vector<Argument>& out) {
  const Json* list = jfind(j, key);
  if (!list || !list->is_array()) return {};
  for (const auto& item : *list)
    if (auto st = fromJson(item, out.emplace_back()); !st) return st;
  return {};
}

Json argumentListJson(const std::vector<Argument>& list) {
  Json j = Json::array();
  for (const auto& a : list) j.push_back(toJson(a));
  return j;
}

}  // namespace

Json toJson(const Artifact& a) {
  return Json{{"id", a.id}, {"path", a.path}, {"url", a.url}, {"sha1", a.sha1}, {"size", a.size}};
}

void fromJson(const Json& j, Artifact& a) {
  jget(j, "id", a.id);
  jget(j, "path", a.path);
  jget(j, "url", a.url);
  jget(j, "sha1", a.sha1);
  jget(j, "size", a.size);
}

Json toJson(const LibraryDownloads& d) {
  return Json{{"artifact", optionalJson(d.artifact)}, {"classifiers", artifactMapJson(d.classifiers)}};
}

void fromJson(const Json& j, LibraryDownloads& d) {
  if (const Json* a = jobject(j, "artifact")) fromJson(*a, d.artifact.emplace());
  readArtifactMap(j, "classifiers", d.classifiers);
}

Json toJson(const LibraryExtract& e) { return Json{{"exclude", e.exclude}}; }

void fromJson(const Json& j, LibraryExtract& e) {
  if (const Json* ex = jfind(j, "exclude"); ex && ex->is_array())
    for (const auto& prefix : *ex)
      if (prefix.is_string()) e.exclude.push_back(prefix.get<std::string>());
}

Json toJson(const Library& l) {
  Json j = Json::object();
  j["name"] = l.name;
  j["url"] = l.url;
  j["downloads"] = optionalJson(l.downloads);
  j["natives"] = l.natives ? Json(*l.natives) : Json(nullptr);
  j["extract"] = optionalJson(l.extract);
  j["rules"] = toJson(l.rules);
  j["sha1"] = l.sha1;
  j["size"] = l.size;
  j["clientreq"] = l.clientreq ? Json(*l.clientreq) : Json(nullptr);
  return j;
}

void fromJson(const Json& j, Library& l) {
  jget(j, "name", l.name);
  jget(j, "url", l.url);
  if (const Json* d = jobject(j, "downloads")) fromJson(*d, l.downloads.emplace());
  if (const Json* n = jobject(j, "natives")) {
    auto& natives = l.natives.emplace();
    for (auto it = n->begin(); it != n->end(); ++it)
      if (it->is_string()) natives[it.key()] = it->get<std::string>();
  }
  if (const Json* e = jobject(j, "extract")) fromJson(*e, l.extract.emplace());
  if (const Json* r = jfind(j, "rules")) fromJson(*r, l.rules);
  jget(j, "sha1", l.sha1);
  jget(j, "size", l.size);
  bool req;
  if (jget(j, "clientreq", req)) l.clientreq = req;
}

Json toJson(const Argument& a) {
  if (a.Rules.empty() && a.Values.size() == 1) return a.Values.front();
  Json value = a.Values.size() == 1 ? Json(a.Values.front()) : Json(a.Values);
  return Json{{"rules", toJson(a.Rules)}, {"value", value}};
}

Status fromJson(const Json& j, Argument& a) {
  a = {};
  if (j.is_string()) {
    a.Values = {j.get<std::string>()};
    return {};
  }
  auto bad = [&] { return errorf("неверный аргумент в файле версии: {}", firstChars(jsonCompact(j), 80)); };
  if (!j.is_object()) return bad();
  if (const Json* r = jfind(j, "rules")) fromJson(*r, a.Rules);
  const Json* value = jfind(j, "value");
  if (value && value->is_string()) {
    a.Values = {value->get<std::string>()};
    return {};
  }
  if (!value || !value->is_array()) return bad();
  for (const auto& v : *value) {
    if (!v.is_string()) return bad();
    a.Values.push_back(v.get<std::string>());
  }
  return {};
}

Json toJson(const Arguments& a) { return Json{{"game", argumentListJson(a.game)}, {"jvm", argumentListJson(a.jvm)}}; }

Status fromJson(const Json& j, Arguments& a) {
  a = {};
  if (auto st = readArgumentList(j, "game", a.game); !st) return st;
  return readArgumentList(j, "jvm", a.jvm);
}

Json toJson(const JavaVersion& v) { return Json{{"component", v.component}, {"majorVersion", v.majorVersion}}; }

void fromJson(const Json& j, JavaVersion& v) {
  jget(j, "component", v.component);
  jget(j, "majorVersion", v.majorVersion);
}

Json toJson(const LoggingClient& c) { return Json{{"argument", c.argument}, {"file", toJson(c.file)}}; }

void fromJson(const Json& j, LoggingClient& c) {
  jget(j, "argument", c.argument);
  if (const Json* f = jobject(j, "file")) fromJson(*f, c.file);
}

Json toJson(const Logging& l) { return Json{{"client", optionalJson(l.client)}}; }

void fromJson(const Json& j, Logging& l) {
  if (const Json* c = jobject(j, "client")) fromJson(*c, l.client.emplace());
}

Json toJson(const VersionJSON& v) {
  Json libraries = Json::array();
  for (const auto& l : v.libraries) libraries.push_back(toJson(l));
  Json j = Json::object();
  j["id"] = v.id;
  j["inheritsFrom"] = v.inheritsFrom;
  j["type"] = v.type;
  j["mainClass"] = v.mainClass;
  j["minecraftArguments"] = v.minecraftArguments;
  j["arguments"] = optionalJson(v.arguments);
  j["assetIndex"] = optionalJson(v.assetIndex);
  j["assets"] = v.assets;
  j["downloads"] = artifactMapJson(v.downloads);
  j["libraries"] = std::move(libraries);
  j["javaVersion"] = optionalJson(v.javaVersion);
  j["logging"] = optionalJson(v.logging);
  j["jar"] = v.jar;
  return j;
}

Status fromJson(const Json& j, VersionJSON& v) {
  v = {};
  if (!j.is_object()) return Error("файл версии не является объектом JSON");
  jget(j, "id", v.id);
  jget(j, "inheritsFrom", v.inheritsFrom);
  jget(j, "type", v.type);
  jget(j, "mainClass", v.mainClass);
  jget(j, "minecraftArguments", v.minecraftArguments);
  if (const Json* a = jobject(j, "arguments"))
    if (auto st = fromJson(*a, v.arguments.emplace()); !st) return st;
  if (const Json* a = jobject(j, "assetIndex")) fromJson(*a, v.assetIndex.emplace());
  jget(j, "assets", v.assets);
  readArtifactMap(j, "downloads", v.downloads);
  if (const Json* libs = jfind(j, "libraries"); libs && libs->is_array())
    for (const auto& item : *libs)
      if (item.is_object()) fromJson(item, v.libraries.emplace_back());
  if (const Json* jv = jobject(j, "javaVersion")) fromJson(*jv, v.javaVersion.emplace());
  if (const Json* lg = jobject(j, "logging")) fromJson(*lg, v.logging.emplace());
  jget(j, "jar", v.jar);
  return {};
}

}  // namespace tavro
