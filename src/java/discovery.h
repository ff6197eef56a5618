#pragma once
// Java installations already on the computer: where to look, how to tell their versions,
// which one suits a wanted major version. The scan result is cached process-wide for ten
// minutes behind its own mutex (the scan mutex), held for a whole scan.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/json.h"

namespace tavro {

struct App;

struct FoundJava {
  std::filesystem::path home;  // the folder that holds bin
  int major = 0;
  std::string version;  // as found, such as 17.0.12 or 1.8.0_402
};

// Keys home, major, version.
Json toJson(const FoundJava& java);

// Executable names and search folders differ between Windows (java.exe, the windowless
// javaw.exe, vendor folders under Program Files) and other systems (bin/java only). Both
// rule sets are compiled everywhere so each can be tested anywhere; callers use this
// system's.
enum class JavaOs { windows, posix };
#ifdef _WIN32
inline constexpr JavaOs kJavaOs = JavaOs::windows;
#else
inline constexpr JavaOs kJavaOs = JavaOs::posix;
#endif

// "java.exe" or "java".
std::string_view javaExeName(JavaOs os = kJavaOs);
// The platform key of the Mojang Java runtime list, also used in the official launcher's
// runtime folders: "windows-x64" or "linux".
std::string_view mojangPlatformKey(JavaOs os = kJavaOs);

// The executable to start for a Java home, or for a path that already names an executable.
// `console` false prefers the windowless launcher where there is one (Windows).
std::filesystem::path javaBin(const std::filesystem::path& path, bool console, JavaOs os = kJavaOs);

// 8 for 1.8.x, otherwise the first number (17.0.12 → 17, 25-ea → 25); 0 when unreadable.
int javaMajor(std::string_view version);

// The home's version from its release file, else from running its java with -version
// (6 s limit, no window). Nothing when there is no executable or no version to be had.
std::optional<FoundJava> probeJava(const std::filesystem::path& home);

// Candidate homes in search order; may hold duplicates and folders without Java.
std::vector<std::filesystem::path> javaSearchRoots(JavaOs os = kJavaOs);

// The last scan of an App; its mutex is held for a whole scan, -version runs included, so
// callers that arrive meanwhile take that scan's result.
struct JavaScanCache {
  std::mutex mu;
  bool valid = false;
  clock::TimePoint madeAt;
  std::vector<FoundJava> list;
};

// The installations found, newest version first; one per resolved executable. Reuses the
// App's last scan for ten minutes unless `refresh` is set.
std::vector<FoundJava> findInstalledJavas(App& app, bool refresh);

// The home of the best Java in `found` (newest first) for `wanted`, or empty when none is
// acceptable: 8 or less takes exactly 8; 9–17 takes 17–20 or exactly the wanted one; 18–21
// takes 21–24; 22 and above take the wanted one or newer. An exact match (or 17 for 16) beats
// any other acceptable one.
std::filesystem::path chooseJava(const std::vector<FoundJava>& found, int wanted);

// chooseJava over the cached scan; empty when the noSystemJava setting is on.
std::filesystem::path pickSystemJava(App& app, int wanted);

}  // namespace tavro
