#pragma once
// Records of a version file in the published launcher format. Input keys match without
// regard to letter case and unknown keys are ignored; output keys follow field order.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "game/rules.h"

namespace tavro {

// A downloadable file; `path` is relative to the libraries folder.
struct Artifact {
  std::string id;
  std::string path;
  std::string url;
  std::string sha1;
  int64_t size = 0;
};

struct LibraryDownloads {
  std::optional<Artifact> artifact;
  std::map<std::string, Artifact> classifiers;
};

struct LibraryExtract {
  std::vector<std::string> exclude;  // entry-name prefixes not to unpack
};

// One entry of a version file's libraries.
struct Library {
  std::string name;  // group:artifact:version[:classifier][@extension]
  std::string url;   // Maven repository base of entries without downloads
  std::optional<LibraryDownloads> downloads;
  std::optional<std::map<std::string, std::string>> natives;  // OS name -> classifier
  std::optional<LibraryExtract> extract;
  std::vector<Rule> rules;
  std::string sha1;
  int64_t size = 0;
  std::optional<bool> clientreq;  // false: optional
};

// One entry of the game or JVM argument lists. In files either a plain string or an object
// with "rules" and a "value" that is a string or a list of strings.
struct Argument {
  std::vector<std::string> Values;
  std::vector<Rule> Rules;
};

struct Arguments {
  std::vector<Argument> game;
  std::vector<Argument> jvm;
};

struct JavaVersion {
  std::string component;  // Mojang runtime name, e.g. jre-legacy
  int majorVersion = 0;
};

struct LoggingClient {
  std::string argument;  // a JVM option with the placeholder ${path}
  Artifact file;
};

struct Logging {
  std::optional<LoggingClient> client;
};

struct VersionJSON {
  std::string id;
  std::string inheritsFrom;
  std::string type;
  std::string mainClass;
  std::string minecraftArguments;
  std::optional<Arguments> arguments;
  std::optional<Artifact> assetIndex;
  std::string assets;
  std::map<std::string, Artifact> downloads;  // by role; "client" is the game jar
  std::vector<Library> libraries;
  std::optional<JavaVersion> javaVersion;
  std::optional<Logging> logging;
  std::string jar;
  // Derived while loading, never stored: the version that provides the game jar.
  std::string jarVersion;
};

Json toJson(const Artifact& a);
void fromJson(const Json& j, Artifact& a);
Json toJson(const LibraryDownloads& d);
void fromJson(const Json& j, LibraryDownloads& d);
Json toJson(const LibraryExtract& e);
void fromJson(const Json& j, LibraryExtract& e);
Json toJson(const Library& l);
void fromJson(const Json& j, Library& l);
// The plain string form when there is one value and no rule.
Json toJson(const Argument& a);
// Fails when the entry is neither a string nor an object whose "value" is a string or a
// list of strings.
Status fromJson(const Json& j, Argument& a);
Json toJson(const Arguments& a);
Status fromJson(const Json& j, Arguments& a);
Json toJson(const JavaVersion& v);
void fromJson(const Json& j, JavaVersion& v);
Json toJson(const LoggingClient& c);
void fromJson(const Json& j, LoggingClient& c);
Json toJson(const Logging& l);
void fromJson(const Json& j, Logging& l);
// The file form; jarVersion is left out.
Json toJson(const VersionJSON& v);
// Fails when the value is not an object or an argument entry cannot be decoded.
Status fromJson(const Json& j, VersionJSON& v);

}  // namespace tavro
