#pragma once
// A small but complete vanilla version served by a FakeService in the layout of
// FakeService::endpoints(): the version manifest, the version file, the client jar,
// libraries (a plain one, an optional one and an old-style native), the asset index with its
// objects, the logging configuration and a Mojang Java runtime whose java is a script.
#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "fakes/fake_service.h"

namespace tavro::testing {

struct VanillaOptions {
  std::string id = "1.20.1";
  bool javaVersion = true;     // false: the version file names no Java
  std::string assetFlag;       // "", "virtual" or "map_to_resources"
  bool serveOptional = false;  // the optional library answers 404 unless set
  std::string mainClass = "net.minecraft.client.main.Main";
  std::string clientJar = "client jar bytes";  // e.g. the bytes of the fake game's jar
  // Non-empty: serve what a launcher on Windows asks for (Windows natives, the "windows-x64"
  // Java runtime) even when this machine is not Windows, with these bytes as the runtime's
  // bin/java.exe and bin/javaw.exe.
  std::string windowsJava;
  std::string serverJar;  // served as the version's "server" download when not empty
};

struct VanillaFixture {
  VanillaOptions opts;
  std::string versionFile;                         // the served version file text
  std::map<std::string, std::string> assets;       // asset name -> content
  // Paths under the libraries folder of what the version resolves to on this machine.
  std::string libraryPath = "com/example/lib/1.0/lib-1.0.jar";
  std::string optionalPath = "com/example/extra/2.0/extra-2.0.jar";
  std::string nativePath;

  // Registers every answer on `svc`.
  void serve(FakeService& svc);
  // The URL path (after the host) the plain library is served under.
  std::string libraryUrlPath() const { return "/mojangLibraries/" + libraryPath; }
};

}  // namespace tavro::testing
