#pragma once
// Where accepted connections wait until they have something to say. A connection costs a
// thread only once its first bytes arrive: until then it sits in one poll set with every other
// quiet connection, so peers holding many connections open cannot take the threads the local
// window needs. Serving threads are capped; connections from this computer get a reserve on
// top of the cap and go first in the queue, so the window is answered whatever a LAN peer does.
// The gate also watches the connections whose requests are being served and cancels a
// request's context when its peer goes away.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/context.h"

namespace tavro::api {

#ifdef _WIN32
using Socket = uintptr_t;
#else
using Socket = int;
#endif

struct GateLimits {
  int threads = 256;         // connections served at once
  int localReserve = 64;     // further threads only for connections from this computer
  int quiet = 8192;          // connections waiting for their first bytes
  std::chrono::milliseconds firstBytes{15000};  // a quiet connection is closed after this
};

class ConnectionGate {
 public:
  // Serves one connection on the calling thread, then closes it.
  using Serve = std::function<void(Socket)>;

  explicit ConnectionGate(Serve serve, GateLimits limits = {});
  ~ConnectionGate();  // stop(), then waits for every serving thread
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Takes a newly accepted connection; the gate owns it from here on.
  void admit(Socket s);
  // Closes the quiet and queued connections and ends the poll thread; threads serving a
  // connection finish on their own.
  void stop();
  // Waits up to `limit` for every serving thread to end.
  bool waitIdle(std::chrono::milliseconds limit);

  int serving() const;  // connections on a thread right now
  int quiet() const;    // connections waiting for their first bytes

  // While the returned handle lives, `ctx` is cancelled when the peer of `s` closes.
  class Watch;
  std::unique_ptr<Watch> watch(Socket s, Context ctx);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

class ConnectionGate::Watch {
 public:
  Watch(std::shared_ptr<State> state, uint64_t id) : state_(std::move(state)), id_(id) {}
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  std::shared_ptr<State> state_;
  uint64_t id_;
};

}  // namespace tavro::api
