#include "core/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace tavro {
namespace {

using namespace std::chrono_literals;

// A bound for waits that must end on their own; reaching it fails the test instead of
// hanging it.
constexpr auto kBound = 10s;

class ContextTest : public ::testing::Test {
 protected:
  void TearDown() override { clock::reset(); }
};

TEST_F(ContextTest, CancellationFlowsFromParentToChildrenOnly) {
  Context root = Context::background();
  Context child = root.withCancel();
  Context grandchild = child.withCancel();
  Context sibling = root.withCancel();
  EXPECT_FALSE(root.done());
  EXPECT_EQ(root.err(), std::nullopt);

  grandchild.cancel();
  EXPECT_TRUE(grandchild.done());
  EXPECT_FALSE(child.done());

  child.cancel();
  child.cancel();  // a second cancel changes nothing
  ASSERT_TRUE(child.err());
  EXPECT_EQ(child.err()->text(), "context canceled");
  EXPECT_TRUE(child.err()->isCanceled());
  EXPECT_FALSE(root.done());
  EXPECT_FALSE(sibling.done());

  root.cancel();
  EXPECT_TRUE(sibling.done());
  // A child made from a cancelled context is cancelled from the start.
  EXPECT_TRUE(root.withCancel().done());
  EXPECT_TRUE(root.withTimeout(1h).done());
}

TEST_F(ContextTest, DeadlinesFollowTheProgramClockAndTheEarliestAncestor) {
  Context root = Context::background();
  Context soon = root.withTimeout(10s);
  Context later = soon.withTimeout(1h);  // bounded by its parent's 10 s
  Context unrelated = root.withTimeout(20s);
  EXPECT_FALSE(soon.done());

  clock::advance(11s);
  ASSERT_TRUE(soon.err());
  EXPECT_EQ(soon.err()->text(), "context deadline exceeded");
  EXPECT_TRUE(soon.err()->isCanceled());
  ASSERT_TRUE(later.err());
  EXPECT_EQ(later.err()->text(), "context deadline exceeded");
  EXPECT_FALSE(unrelated.done());
  EXPECT_FALSE(root.done());  // a child's deadline never ends its parent

  clock::advance(10s);
  EXPECT_TRUE(unrelated.done());
  // Cancelled and past the deadline: the cancellation is what it reports.
  Context both = root.withTimeout(1s);
  both.cancel();
  clock::advance(2s);
  EXPECT_EQ(both.err()->text(), "context canceled");
}

TEST_F(ContextTest, CallbacksRunOnceOnCancelAndNotOnceRemoved) {
  Context root = Context::background();
  Context child = root.withCancel();
  int onChild = 0, removed = 0, scoped = 0;
  child.onCancel([&] { ++onChild; });
  auto id = child.onCancel([&] { ++removed; });
  child.removeCallback(id);
  { CancelCallback gone(child, [&] { ++scoped; }); }

  root.cancel();  // reaches the child's callbacks through the parent
  child.cancel();
  EXPECT_EQ(onChild, 1);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(scoped, 0);

  // Registered after the cancellation: runs at once, on the registering thread.
  int late = 0;
  child.onCancel([&] { ++late; });
  EXPECT_EQ(late, 1);

  // Deadlines fire no callbacks.
  Context timed = Context::background().withTimeout(1s);
  int fired = 0;
  timed.onCancel([&] { ++fired; });
  clock::advance(2s);
  EXPECT_TRUE(timed.done());
  EXPECT_EQ(fired, 0);
}

TEST_F(ContextTest, CallbackRunsOnTheCancellingThread) {
  Context ctx = Context::background().withCancel();
  std::thread::id ranOn;
  ctx.onCancel([&] { ranOn = std::this_thread::get_id(); });
  std::thread canceller([&] { ctx.cancel(); });
  auto cancellerId = canceller.get_id();
  canceller.join();
  EXPECT_EQ(ranOn, cancellerId);
}

TEST_F(ContextTest, SleepForEndsEarlyOnCancelAndAtTheDeadline) {
  clock::setSpeed(1000);
  Context root = Context::background();
  EXPECT_TRUE(root.sleepFor(1s));  // 1 ms of real time

  // Cancelled from another thread while an hour-long sleep runs.
  Context ctx = root.withCancel();
  auto slept = std::async(std::launch::async, [&] { return ctx.sleepFor(1h); });
  ctx.cancel();
  ASSERT_EQ(slept.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(slept.get());

  // A far deadline leaves a short sleep whole.
  EXPECT_TRUE(root.withTimeout(1h).sleepFor(1s));

  // The deadline comes before the end of the sleep. (A faster clock shortens waits, not the
  // time itself, so this one runs at real speed.)
  clock::reset();
  Context timed = root.withTimeout(20ms);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(timed.sleepFor(1h));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
  EXPECT_TRUE(timed.done());
}

TEST_F(ContextTest, WaitUntilReturnsWhenReadyOrWhenTheContextEnds) {
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;

  // Made ready by another thread.
  Context ctx = Context::background().withCancel();
  auto waited = std::async(std::launch::async, [&] {
    std::unique_lock lk(mu);
    return ctx.waitUntil(cv, lk, [&] { return ready; });
  });
  {
    std::lock_guard lk(mu);
    ready = true;
  }
  cv.notify_all();
  ASSERT_EQ(waited.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(waited.get());

  // Never ready: cancellation ends the wait, and so does a deadline.
  ready = false;
  auto canceled = std::async(std::launch::async, [&] {
    std::unique_lock lk(mu);
    return ctx.waitUntil(cv, lk, [&] { return ready; });
  });
  ctx.cancel();
  ASSERT_EQ(canceled.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(canceled.get());

  Context timed = Context::background().withTimeout(1h);
  auto expired = std::async(std::launch::async, [&] {
    std::unique_lock lk(mu);
    return timed.waitUntil(cv, lk, [&] { return ready; });
  });
  clock::advance(2h);
  ASSERT_EQ(expired.wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(expired.get());
}

}  // namespace
}  // namespace tavro
