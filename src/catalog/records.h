#pragma once
// The catalogue's shared records: what the Modrinth and CurseForge clients make of their
// services' answers, so that installing, the fixer and the web client never depend on the
// source.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace tavro {

// One search result.
struct ContentHit {
  std::string id;  // Modrinth project id, or the CurseForge mod id in decimal
  std::string slug;
  std::string title;
  std::string description;
  std::string icon;
  std::string author;
  int64_t downloads = 0;
  std::string source;  // "modrinth" or "curseforge"
  std::string type;    // the content type searched for
  std::string url;     // the project's web page
  std::vector<std::string> categories;  // omitted when empty
};

// What the catalogue page asks for. `type` is one of "mod", "plugin", "shader", "modpack",
// "datapack", "resourcepack" (also "world", "bedrock", which only CurseForge knows); `sort`
// one of "relevance", "downloads", "newest", "updated", "follows"; `offset` counts the hits
// already shown; `server` is set when the target is a dedicated server.
struct SearchQuery {
  std::string type;
  std::string query;
  std::string gameVersion;
  std::string loader;
  std::string sort;
  int64_t offset = 0;
  bool server = false;
};

// One page of search results and the number of results in all.
struct SearchResult {
  std::vector<ContentHit> hits;
  int64_t total = 0;
};

// A required dependency of a version: a project, a version, or both.
struct contentDep {
  std::string ProjectID;
  std::string VersionID;
};

// One downloadable version of a project.
struct ContentVersion {
  std::string id;  // Modrinth version id, or the CurseForge file id in decimal
  std::string name;
  std::string number;
  std::vector<std::string> gameVersions;
  std::vector<std::string> loaders;
  std::string date;     // as the service sends it
  std::string channel;  // "release", "beta", "alpha" or empty
  std::string fileName;
  std::string fileUrl;  // empty when the author forbids downloads by other programs
  std::string sha1;     // omitted when empty
  int64_t size = 0;
  std::string pageUrl;  // omitted when empty

  // For the installer only; never part of an answer.
  std::vector<contentDep> deps;
  std::string projectID;
  std::string source;
  std::string sha512;  // Modrinth's second digest of the file, checked in place of the SHA-1
};

// Where an install goes: "instance" (id = instance id), "server" (id = server id), "bedrock"
// (id ignored); modpacks make an instance of their own ("new"). `world` names a world folder
// in an instance's "saves" for datapacks.
struct InstallTarget {
  std::string kind;
  std::string id;
  std::string world;
};

// The body of the install route; an empty versionId lets the installer choose.
struct InstallRequest {
  std::string source;
  std::string projectId;
  std::string versionId;
  std::string type;
  std::string title;
  std::string icon;
  InstallTarget target;
};

Json toJson(const ContentHit& h);
Json toJson(const SearchResult& r);
Json toJson(const ContentVersion& v);
void fromJson(const Json& j, InstallTarget& t);
void fromJson(const Json& j, InstallRequest& r);

}  // namespace tavro
