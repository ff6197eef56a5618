/*
 * Maps version-file JSON onto the version structs through field tables, with hand-written handling
 * for arguments. Most readers return nothing and ignore what they cannot read. An argument entry
 * that is neither a string nor an object with a valid "value" fails its list. That status then
 * passes up through Arguments to the VersionJSON reader. Writing mirrors reading: a single-valued
 * argument without rules goes out as a bare string.
 */
#include "game/version_file.h"

#include <algorithm>

#include "core/json_fields.h"
#include "util/text.h"

namespace tavro {
namespace {

// "value" holds one string or a list of strings; anything else fails the argument.
Json argumentValues(const std::vector<std::string>& values) {
  // A one-element list is written as a bare string; any other size, empty included, is written as
  // an array. Both forms are accepted back by readArgumentValues.
  return values.size() == 1 ? Json(values.front()) : Json(values);
}

Status readArgumentValues(const Json& v, std::vector<std::string>& out) {
  if (v.is_string()) {
    out = {v.get<std::string>()};
    return {};
  }
  // An empty array passes this check and gives no values.
  if (!v.is_array() || !std::all_of(v.begin(), v.end(), [](const Json& s) { return s.is_string(); }))
    return Error("значение аргумента не строка и не список строк");
  out = v.get<std::vector<std::string>>();
  return {};
}

// Unlike other lists, an entry that cannot be decoded fails the whole file.
Status readArgumentList(const Json& v, std::vector<Argument>& out) {
  // A non-array list is accepted and leaves `out` as it was.
  if (!v.is_array()) return {};
  for (const auto& item : v)
    if (auto st = fromJson(item, out.emplace_back()); !st) return st;
  return {};
}

constexpr auto kArtifactFields = fieldTable(
    field("id", &Artifact::id),
    field("path", &Artifact::path),
    field("url", &Artifact::url),
    field("sha1", &Artifact::sha1),
    field("size", &Artifact::size));

constexpr auto kDownloadsFields = fieldTable(
    field("artifact", &LibraryDownloads::artifact),
    field("classifiers", &LibraryDownloads::classifiers));

constexpr auto kExtractFields = fieldTable(
    field("exclude", &LibraryExtract::exclude));

constexpr auto kLibraryFields = fieldTable(
    field("name", &Library::name),
    field("url", &Library::url),
    field("downloads", &Library::downloads),
    field("natives", &Library::natives),
    field("extract", &Library::extract),
    field("rules", &Library::rules),
    field("sha1", &Library::sha1),
    field("size", &Library::size),
    field("clientreq", &Library::clientreq));

// "value" uses the reader and writer above instead of the table's default list handling.
constexpr auto kArgumentFields = fieldTable(
    field("rules", &Argument::Rules),
    field("value", &Argument::Values).writeWith(argumentValues).readWith(readArgumentValues));

// Only reading is customised; both lists are written with the table's default.
constexpr auto kArgumentsFields = fieldTable(
    field("game", &Arguments::game).readWith(readArgumentList),
    field("jvm", &Arguments::jvm).readWith(readArgumentList));

constexpr auto kJavaVersionFields = fieldTable(
    field("component", &JavaVersion::component),
    field("majorVersion", &JavaVersion::majorVersion));

constexpr auto kLoggingClientFields = fieldTable(
    field("argument", &LoggingClient::argument),
    field("file", &LoggingClient::file));

constexpr auto kLoggingFields = fieldTable(
    field("client", &Logging::client));

// jarVersion is derived while loading and never stored.
constexpr auto kVersionFields = fieldTable(
    field("id", &VersionJSON::id),
    field("inheritsFrom", &VersionJSON::inheritsFrom),
    field("type", &VersionJSON::type),
    field("mainClass", &VersionJSON::mainClass),
    field("minecraftArguments", &VersionJSON::minecraftArguments),
    field("arguments", &VersionJSON::arguments),
    field("assetIndex", &VersionJSON::assetIndex),
    field("assets", &VersionJSON::assets),
    field("downloads", &VersionJSON::downloads),
    field("libraries", &VersionJSON::libraries),
    field("javaVersion", &VersionJSON::javaVersion),
    field("logging", &VersionJSON::logging),
    field("jar", &VersionJSON::jar));

}  // namespace

// These readers return void, so unreadable library fields cannot fail the file.
Json toJson(const Artifact& a) { return kArtifactFields.write(a); }
void fromJson(const Json& j, Artifact& a) { kArtifactFields.read(j, a); }
Json toJson(const LibraryDownloads& d) { return kDownloadsFields.write(d); }
void fromJson(const Json& j, LibraryDownloads& d) { kDownloadsFields.read(j, d); }
Json toJson(const LibraryExtract& e) { return kExtractFields.write(e); }
void fromJson(const Json& j, LibraryExtract& e) { kExtractFields.read(j, e); }
Json toJson(const Library& l) { return kLibraryFields.write(l); }
void fromJson(const Json& j, Library& l) { kLibraryFields.read(j, l); }

Json toJson(const Argument& a) {
  // A single value without rules round-trips as a plain string.
  if (a.Rules.empty() && a.Values.size() == 1) return a.Values.front();
  return kArgumentFields.write(a);
}

Status fromJson(const Json& j, Argument& a) {
  // Resetting first keeps values and rules from a previous use out of the result.
  a = {};
  if (j.is_string()) {
    a.Values = {j.get<std::string>()};
    return {};
  }
  // "value" is required; "rules" may be missing.
  if (j.is_object() && jfind(j, "value") && kArgumentFields.read(j, a)) return {};
  // The message shows at most the first 80 characters of the compact JSON.
  return errorf("неверный аргумент в файле версии: {}", firstChars(jsonCompact(j), 80));
}

Json toJson(const Arguments& a) { return kArgumentsFields.write(a); }

Status fromJson(const Json& j, Arguments& a) {
  a = {};
  return kArgumentsFields.read(j, a);
}

Json toJson(const JavaVersion& v) { return kJavaVersionFields.write(v); }
void fromJson(const Json& j, JavaVersion& v) { kJavaVersionFields.read(j, v); }
Json toJson(const LoggingClient& c) { return kLoggingClientFields.write(c); }
void fromJson(const Json& j, LoggingClient& c) { kLoggingClientFields.read(j, c); }
Json toJson(const Logging& l) { return kLoggingFields.write(l); }
void fromJson(const Json& j, Logging& l) { kLoggingFields.read(j, l); }
Json toJson(const VersionJSON& v) { return kVersionFields.write(v); }

Status fromJson(const Json& j, VersionJSON& v) {
  v = {};
  if (!j.is_object()) return Error("файл версии не является объектом JSON");
  // Otherwise the status of the table read is returned.
  return kVersionFields.read(j, v);
}

}  // namespace tavro
