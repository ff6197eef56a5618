#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "app/launcher.h"
#include "fakes/temp_dir.h"
#include "app/app.h"

namespace tavro {
namespace {

TEST(Idle, Rule) {
  testing::TempDir d;
  App app(d.path());
  app.lastSeen = clock::unixNow() + 120;  // as at start
  EXPECT_FALSE(isIdle(app));
  clock::advance(std::chrono::seconds(299));
  EXPECT_FALSE(isIdle(app));
  clock::advance(std::chrono::seconds(2));
  EXPECT_TRUE(isIdle(app));

  app.settings.lan = true;  // reachable from other devices: never ends by itself
  EXPECT_FALSE(isIdle(app));
  app.settings.lan = false;

  std::atomic<bool> release{false};
  auto task = app.tasks.Run("t", [&](const Context&, Task&) -> Status {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {};
  });
  EXPECT_FALSE(isIdle(app));
  release = true;
  for (int i = 0; i < 1000 && app.tasks.Busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(isIdle(app));
  clock::reset();
}

TEST(Idle, WatcherQuitsOnceTheLauncherBecomesIdle) {
  testing::TempDir d;
  // Shared with the watcher, so a watcher that never ends fails the test instead of hanging it.
  auto app = std::make_shared<App>(d.path());
  app->lastSeen = clock::unixNow();  // a request just now: not idle yet
  clock::setSpeed(1000);  // the 15-second checks take 15 ms
  std::promise<void> ended;
  auto watcherEnded = ended.get_future();
  std::thread([app, ended = std::move(ended)]() mutable {
    idleWatcher(*app);
    ended.set_value();
  }).detach();
  // The watcher keeps checking: three minutes later (program clock) the rule holds.
  clock::advance(std::chrono::seconds(181));
  bool quit = watcherEnded.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  clock::reset();
  EXPECT_TRUE(quit) << "the watcher did not quit within 10 s";
  EXPECT_TRUE(app->quit.raised());
}

}  // namespace
}  // namespace tavro
