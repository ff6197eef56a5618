// The outside web services for browser tests: a fake service with a small vanilla version
// whose game is the fake game jar, written into endpoints.json of a data folder so a real
// launcher started on that folder talks only to it.
//
//   tavro_e2e_services <dataDir>
//
// Prints "ready <port>" once it serves, then runs until its standard input closes or it gets
// SIGTERM or SIGINT. Watching standard input means it also ends when the test runner that
// started it dies without cleaning up.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <thread>

#include "fakes/fake_service.h"
#include "fakes/vanilla_fixture.h"
#include "util/file_io.h"

namespace {

using tavro::testing::FakeService;
using tavro::testing::VanillaFixture;

sigset_t endSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

void waitForEnd() {
  std::thread([] {
    char buf[256];
    while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
    kill(getpid(), SIGTERM);
  }).detach();
  sigset_t set = endSignals();
  int sig = 0;
  sigwait(&set, &sig);
}

int run(const std::filesystem::path& dataDir) {
  auto jar = tavro::readFile(TAVRO_FAKE_GAME_JAR);
  if (!jar) {
    std::fprintf(stderr, "e2e services: %s\n", jar.error().text().c_str());
    return 1;
  }
  FakeService svc;
  VanillaFixture fx;
  fx.opts.id = "1.20.1";
  fx.opts.mainClass = "FakeGame";
  fx.opts.clientJar = *jar;
  fx.opts.serveOptional = true;
  fx.serve(svc);
  svc.writeEndpointsFile(dataDir);

  std::printf("ready %d\n", svc.port());
  std::fflush(stdout);
  waitForEnd();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <dataDir>\n", argv[0]);
    return 2;
  }
  // Blocked before any thread starts, so every thread inherits the mask and the signals wait
  // for sigwait instead of killing the process before the service shuts down cleanly.
  sigset_t set = endSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  try {
    return run(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "e2e services: %s\n", e.what());
    return 1;
  }
}
