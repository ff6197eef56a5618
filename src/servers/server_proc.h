#pragma once
// The current or last process of one server and what its console tells about it.
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"

namespace tavro {

class LogBuffer;
namespace platform {
class ChildProcess;
}

struct ServerProc {
  std::mutex mu;  // guards the fields below and serialises writes to the process's input
  std::shared_ptr<platform::ChildProcess> cmd;
  std::shared_ptr<LogBuffer> log;
  bool bedrock = false;  // Bedrock consoles name players their own way and cannot ban
  std::string status = "starting";  // starting, running, stopping, stopped, crashed
  clock::TimePoint started;
  std::set<std::string> players;
  bool stopReq = false;  // a stop or kill was asked for: the end is "stopped" whatever the code
  bool geyserFinish = false;  // the first "running" finishes the crossplay set-up

  // mu held.
  bool runningLocked() const { return status == "starting" || status == "running" || status == "stopping"; }
};

// What a console line asks for beyond the record itself; done outside the process mutex.
struct ConsoleEffects {
  std::vector<std::string> joined;  // players who joined, for the Bedrock ban check
  bool finishGeyser = false;
};

// Applies one console line to the record (mu held): the start-up summary switches
// "starting" to "running", join and leave lines change the players online.
ConsoleEffects applyConsoleLine(ServerProc& p, std::string_view line);

// The text with every byte that is not part of valid UTF-8 replaced by "?".
std::string replaceInvalidUtf8(std::string text);

}  // namespace tavro
