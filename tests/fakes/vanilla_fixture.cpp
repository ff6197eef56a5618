/*
 * Publishes one complete, minimal game version on a FakeService: library and native jars, assets
 * and their index, a log configuration, client and optional server jars, the version JSON, the
 * version manifest and a Java runtime for two components. Every listed artifact carries the SHA-1
 * and size of the bytes served at its URL, so hash checks pass. serve also fills nativePath,
 * assets and versionFile for tests to compare against.
 */
#include "fakes/vanilla_fixture.h"

#include "core/json_impl.h"
#include "game/rules.h"
#include "java/discovery.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "util/file_io.h"
#include "util/ids.h"

namespace tavro::testing {
namespace {

Json artifact(const std::string& url, const std::string& content, const std::string& path = "") {
  Json a = {{"sha1", sha1Hex(content)}, {"size", content.size()}, {"url", url}};
  if (!path.empty()) a["path"] = path;
  return a;
}

constexpr const char* kRuntimeList =
    "/mojangRuntime/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

}  // namespace

void VanillaFixture::serve(FakeService& svc) {
  const std::string base = svc.url();
  const std::string& id = opts.id;
  // The Windows layout is used when a Windows Java is supplied or the host is Windows; it decides
  // the native file names, the executables and the runtime platform key.
  const bool windows = !opts.windowsJava.empty() || kJavaOs == JavaOs::windows;
  std::string os = windows ? windowsOsFacts().name : hostOsFacts().name;
  nativePath = "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-" + os + ".jar";

  // Libraries: a plain one, an optional one and an old-style native archive.
  std::string lib = "library bytes", extra = "optional bytes";
  // The native archive is a real zip, so a launch can unpack it.
  std::string native;
  {
    // The zip is built in a temporary folder and read into memory; the folder is removed at the
    // end of this block.
    TempDir tmp;
    native = readFile(makeZip(tmp / "native.jar",
                              {{windows ? "lwjgl.dll" : "liblwjgl.so", "native code"}, {"META-INF/MANIFEST.MF", "x"}}))
                 .value();
  }
  svc.file("/mojangLibraries/" + libraryPath, lib);
  // When serveOptional is false, the optional library is still listed but its URL answers 404.
  if (opts.serveOptional) svc.file("/mojangLibraries/" + optionalPath, extra);
  svc.file("/mojangLibraries/" + nativePath, native);
  Json libraries = Json::array();
  libraries.push_back({{"name", "com.example:lib:1.0"},
                       {"downloads", {{"artifact", artifact(base + "/mojangLibraries/" + libraryPath, lib, libraryPath)}}}});
  libraries.push_back(
      {{"name", "com.example:extra:2.0"},
       {"clientreq", false},
       {"downloads", {{"artifact", artifact(base + "/mojangLibraries/" + optionalPath, extra, optionalPath)}}}});
  // The natives map ties this OS to the classifier whose artifact is the native zip.
  libraries.push_back(
      {{"name", "org.lwjgl:lwjgl:3.3.1"},
       {"natives", {{os, "natives-" + os}}},
       {"downloads",
        {{"classifiers", {{"natives-" + os, artifact(base + "/mojangLibraries/" + nativePath, native, nativePath)}}}}}});

  // Assets, one of them named so that it would climb out of a named copy.
  assets = {{"icons/icon_16x16.png", "icon"}, {"minecraft/sounds/a.ogg", "sound"}, {"../escape.txt", "escape"}};
  Json objects = Json::object();
  for (const auto& [name, content] : assets) {
    // Objects are served under the first two hex digits of their hash, then the whole hash.
    std::string hash = sha1Hex(content);
    objects[name] = {{"hash", hash}, {"size", content.size()}};
    svc.file("/mojangResources/" + hash.substr(0, 2) + "/" + hash, content);
  }
  Json index = {{"objects", objects}};
  // When assetFlag is set, that key is added to the index with the value true.
  if (!opts.assetFlag.empty()) index[opts.assetFlag] = true;
  std::string indexText = index.dump();
  svc.file("/mojangMeta/indexes/5.json", indexText);

  std::string logConfig = "<Configuration/>";
  svc.file("/mojangMeta/log/client-1.12.xml", logConfig);
  svc.file("/mojangMeta/client/" + id + ".jar", opts.clientJar);
  if (!opts.serverJar.empty()) svc.file("/mojangMeta/server/" + id + ".jar", opts.serverJar);

  Json v = {{"id", id},
            {"type", "release"},
            {"mainClass", opts.mainClass},
            {"arguments", {{"game", {"--username", "${auth_player_name}"}}, {"jvm", {"-cp", "${classpath}"}}}},
            {"assetIndex", artifact(base + "/mojangMeta/indexes/5.json", indexText)},
            {"assets", "5"},
            {"downloads", {{"client", artifact(base + "/mojangMeta/client/" + id + ".jar", opts.clientJar)}}},
            {"libraries", libraries},
            {"logging",
             {{"client",
               {{"argument", "-Dlog4j.configurationFile=${path}"},
                {"file", [&] {
                   Json f = artifact(base + "/mojangMeta/log/client-1.12.xml", logConfig);
                   f["id"] = "client-1.12.xml";
                   return f;
                 }()},
                {"type", "log4j2-xml"}}}}}};
  // artifact() gives no id, so the index id is added afterwards to match "assets".
  v["assetIndex"]["id"] = "5";
  if (!opts.serverJar.empty())
    v["downloads"]["server"] = artifact(base + "/mojangMeta/server/" + id + ".jar", opts.serverJar);
  // Only with opts.javaVersion does the version ask for a runtime component and major version 17.
  if (opts.javaVersion) v["javaVersion"] = {{"component", "java-runtime-gamma"}, {"majorVersion", 17}};
  versionFile = v.dump();
  svc.file("/mojangMeta/v1/packages/" + id + ".json", versionFile);
  // The manifest lists this one version as both latest release and snapshot, with the SHA-1 of
  // versionFile.
  svc.json("/mojangMeta/mc/game/version_manifest_v2.json",
           Json{{"latest", {{"release", id}, {"snapshot", id}}},
                {"versions",
                 {{{"id", id},
                   {"type", "release"},
                   {"url", base + "/mojangMeta/v1/packages/" + id + ".json"},
                   {"releaseTime", "2023-06-12T13:25:51+00:00"},
                   {"sha1", sha1Hex(versionFile)}}}}}
               .dump());

  // A Mojang Java runtime for every component a version may ask for.
  std::string java = !opts.windowsJava.empty() ? opts.windowsJava
                     : windows ? "java.exe bytes"
                               : "#!/bin/sh\necho 'openjdk version \"17.0.8\" 2023-07-18' >&2\n";
  std::string release = "JAVA_VERSION=\"17.0.8\"\n";
  svc.file("/runtime/release", release);
  Json manifest = {{"files",
                    {{"bin", {{"type", "directory"}}},
                     {"release",
                      {{"type", "file"}, {"downloads", {{"raw", artifact(base + "/runtime/release", release)}}}}}}}};
  // Windows gets java.exe and javaw.exe and other systems one java; all are served with the same
  // bytes and marked executable. On other systems those bytes are a shell script that prints a
  // version line to stderr, which is where java -version prints as well.
  for (std::string exe : windows ? std::vector<std::string>{"java.exe", "javaw.exe"} : std::vector<std::string>{"java"}) {
    svc.file("/runtime/bin/" + exe, java);
    manifest["files"]["bin/" + exe] = {
        {"type", "file"}, {"executable", true}, {"downloads", {{"raw", artifact(base + "/runtime/bin/" + exe, java)}}}};
  }
  svc.json("/runtime/manifest.json", manifest.dump());
  // Both components point at the same runtime manifest.
  Json platform = Json::object();
  for (const char* component : {"java-runtime-gamma", "jre-legacy"})
    platform[component] = Json::array({{{"manifest", {{"sha1", "0"}, {"url", base + "/runtime/manifest.json"}}},
                                        {"version", {{"name", "17.0.8"}, {"released", "2023-07-18"}}}}});
  // The list holds only the platform key of the chosen OS.
  svc.json(kRuntimeList,
           Json{{std::string(mojangPlatformKey(windows ? JavaOs::windows : kJavaOs)), platform}}.dump());
}

}  // namespace tavro::testing
