#pragma once
// Starting an installed instance as a Java process whose output goes to a bounded log.
#include <functional>
#include <memory>
#include <string>

#include "core/context.h"
#include "core/error.h"

namespace tavro {

struct App;
class Task;
class LogBuffer;
struct Instance;
namespace platform {
class ChildProcess;
}

// The task body of a launch: ends as soon as the game runs; the process lives on under the
// game manager.
Status launchInstance(App& app, const Context& ctx, Task* task, const Instance& inst);

// Reads the process's output line by line until it ends, handing each line (without its
// line break) to `onLine`. Lines longer than 2 MiB are cut there; the rest of such a line is
// read and dropped, so the pipe never fills.
void pumpLines(platform::ChildProcess& proc, const std::function<void(std::string&&)>& onLine);

}  // namespace tavro
