#pragma once
// Providing the Java runtime a game, installer or server needs. Runtimes the launcher
// downloads live in the data folder under runtime/: runtime/<component> from the Mojang Java
// runtime service and runtime/temurin-<major> from Eclipse Temurin. Either counts as
// installed only once its completion marker .tavro-ok is written (last) and its executable
// exists; a folder without the marker is an interrupted download and is filled again.
#include <filesystem>
#include <string>

#include "core/context.h"
#include "core/error.h"

namespace tavro {

struct App;
class Task;

// A Java home for the wanted runtime, in this order: a runtime already downloaded for the
// component, a suitable Java on the computer, an earlier Temurin download, a download from
// the Mojang service, a download of Temurin. Runtimes already at hand are returned without
// waiting; the downloads are serialised per runtime, so a second caller that needs the same
// one waits (until its context ends) and then finds it installed. May take minutes;
// reports through `task` (may be null). Never an empty home without an error.
Result<std::filesystem::path> ensureJava(App& app, const Context& ctx, Task* task, std::string component,
                                         int major);

// Downloads the component's runtime for this system into runtime/<component> (or the
// component whose version starts with `major` when this system lacks the requested one).
Result<std::filesystem::path> installMojangJava(App& app, const Context& ctx, Task* task,
                                                const std::string& component, int major);

// Downloads the newest Temurin JRE (else JDK) of `major` or, above 8, of 17, 21 or 25 when
// newer, verifies it against the publisher's SHA-256 and unpacks it into runtime/temurin-N.
Result<std::filesystem::path> installTemurin(App& app, const Context& ctx, Task* task, int major);

// Unpacks a Temurin archive (.zip, else .tar.gz) and moves the Java home inside it to
// runtime/temurin-<major>, replacing an earlier one.
Result<std::filesystem::path> unpackJava(App& app, const std::filesystem::path& archive, int major);

}  // namespace tavro
