/*
 * Exercises TaskManager and Task. Task bodies run on their own, report progress and messages, and
 * end as done or error depending on how the body returns. Ended tasks stay listed or findable
 * under retention rules driven by the test clock. The helpers poll a task's view until it leaves
 * "running" and provide bodies that wait for cancellation or succeed at once; TearDown resets the
 * clock that the tests advance.
 */
#include "tasks/task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

#include "core/json_impl.h"
#include "core/time.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;

// Waits (boundedly) until the body has returned and the task has recorded its end.
TaskView waitEnded(const Task& t) {
  // Polls every millisecond for up to 5000 rounds, about 5 seconds, then fails the test but still
  // returns the last view.
  for (int i = 0; i < 5000; ++i) {
    TaskView v = t.view();
    if (v.status != "running") return v;
    std::this_thread::sleep_for(1ms);
  }
  ADD_FAILURE() << "task " << t.ID() << " still running";
  return t.view();
}

// Blocks until cancelled, then reports the cancellation as a well-behaved body does.
Status untilCanceled(const Context& ctx, Task&) {
  // The hour-long sleep ends early on cancel, and the body returns the context's own error.
  ctx.sleepFor(1h);
  return *ctx.err();
}

Status succeed(const Context&, Task&) { return {}; }

std::vector<std::string> ids(const std::vector<TaskView>& views) {
  std::vector<std::string> out;
  for (const auto& v : views) out.push_back(v.id);
  return out;
}

class TaskManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { clock::reset(); }
  TaskManager mgr;
};

TEST_F(TaskManagerTest, RetentionKeepsRunningTasksAndNewest25) {
  struct Case {
    int runningOldest;
    size_t kept;
  };
  // With 10 running, 40 tasks plus "newest" make 41. The 31 ended ones are indices 10 to 40, and
  // only the newest 25 of them (16 to 40) are kept, so the list holds 10 + 25 = 35 and index 10 is
  // gone even from Get. With none running, indices 0 to 15 drop out.
  for (Case c : {Case{0, 25}, Case{10, 35}}) {
    SCOPED_TRACE(c.runningOldest);
    TaskManager m;
    std::vector<std::shared_ptr<Task>> all;
    for (int i = 0; i < 40; ++i) {
      all.push_back(m.Run("t" + std::to_string(i), i < c.runningOldest ? untilCanceled : succeed));
      // Each ended task is waited for before the next one starts, so end order matches start
      // order.
      if (i >= c.runningOldest) waitEnded(*all.back());
    }
    EXPECT_EQ(m.Busy(), c.runningOldest > 0);
    all.push_back(m.Run("newest", succeed));
    waitEnded(*all.back());

    std::vector<std::string> want;
    for (int i = 0; i < c.runningOldest; ++i) want.push_back(all[i]->ID());
    for (size_t i = all.size() - 25; i < all.size(); ++i) want.push_back(all[i]->ID());
    EXPECT_EQ(ids(m.List()), want);
    EXPECT_EQ(want.size(), c.kept);
    EXPECT_EQ(m.Get(all[c.runningOldest]->ID()), nullptr);

    // Busy turns false only once the running tasks are cancelled and have ended.
    for (int i = 0; i < c.runningOldest; ++i) {
      m.Cancel(all[i]->ID());
      waitEnded(*all[i]);
    }
    EXPECT_FALSE(m.Busy());
  }
}

TEST_F(TaskManagerTest, EndedTaskLeavesListAfter120SecondsButStaysFindable) {
  auto t = mgr.Run("Установка", [](const Context&, Task&) -> Status { return Error("нет сети"); });
  EXPECT_TRUE(std::regex_match(t->ID(), std::regex("[0-9a-f]{12}"))) << t->ID();
  TaskView ended = waitEnded(*t);
  EXPECT_EQ(ended.status, "error");
  EXPECT_EQ(ended.error, "нет сети");

  // An ended task stays listed for 120 seconds: still there at 119, gone at 121. Get still returns
  // the same object by its full 12-hex id, while a shortened id matches nothing.
  clock::advance(119s);
  EXPECT_EQ(ids(mgr.List()), std::vector<std::string>{t->ID()});
  clock::advance(2s);
  EXPECT_TRUE(mgr.List().empty());
  ASSERT_EQ(mgr.Get(t->ID()), t);
  EXPECT_EQ(mgr.Get(t->ID())->view().error, "нет сети");
  EXPECT_EQ(mgr.Get(t->ID().substr(1)), nullptr);
}

TEST_F(TaskManagerTest, HowTheBodyEndsDecidesStatus) {
  struct Case {
    const char* name;
    bool cancel;
    TaskBody body;
    std::string status, error, message;
    double percent;
  };
  // Every body reports progress first, so the cases show what the end keeps and replaces.
  auto reporting = [](TaskBody inner) {
    return [inner](const Context& ctx, Task& t) {
      t.Progress("шаг", 1, 4);
      return inner(ctx, t);
    };
  };
  // A success ends "done" with "Готово" at 100, replacing the earlier progress. A body that
  // ignores the cancel and returns normally also ends done. A cancelled body or one that throws
  // ends "error" but keeps the last progress, "шаг: 1 из 4" at 25. An exception's what() follows
  // "внутренняя ошибка: ", and anything that is not a std::exception gives "unknown".
  const Case cases[] = {
      {"success", false, reporting(succeed), "done", "", "Готово", 100},
      {"finished despite cancel", true,
       reporting([](const Context& ctx, Task&) -> Status {
         ctx.sleepFor(1h);
         return {};
       }),
       "done", "", "Готово", 100},
      {"cancelled", true, reporting(untilCanceled), "error", "context canceled", "шаг: 1 из 4", 25},
      {"exception", false,
       reporting([](const Context&, Task&) -> Status { throw std::runtime_error("сбой диска"); }), "error",
       "внутренняя ошибка: сбой диска", "шаг: 1 из 4", 25},
      {"non-standard exception", false, reporting([](const Context&, Task&) -> Status { throw 42; }), "error",
       "внутренняя ошибка: unknown", "шаг: 1 из 4", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The context is copied out through a shared optional so the test can check, after the task
    // ends, that its token is done.
    auto seen = std::make_shared<std::optional<Context>>();
    auto t = mgr.Run(c.name, [&c, seen](const Context& ctx, Task& task) {
      *seen = ctx;
      return c.body(ctx, task);
    });
    if (c.cancel) mgr.Cancel(t->ID());
    TaskView v = waitEnded(*t);
    EXPECT_EQ(v.status, c.status);
    EXPECT_EQ(v.error, c.error);
    EXPECT_EQ(v.message, c.message);
    EXPECT_EQ(v.percent, c.percent);
    EXPECT_NE(v.ended, clock::TimePoint{});
    ASSERT_TRUE(seen->has_value());
    EXPECT_TRUE((*seen)->done()) << "the token is released when the body ends";
  }
  // Cancelling an unknown id is accepted without effect.
  mgr.Cancel("no-such-task");
}

TEST(TaskTest, ProgressAndMsgReports) {
  Task t("0123456789ab", "Загрузка", Context::background());
  // 1 of 3 gives 100/3 percent. A total of 0 leaves the percent unchanged while the message still
  // updates. A Msgf message sets the percent to -1, and quote wraps its argument in double quotes.
  t.Progress("Файлы", 1, 3);
  EXPECT_DOUBLE_EQ(t.view().percent, 100.0 / 3);
  EXPECT_EQ(t.view().message, "Файлы: 1 из 3");

  t.Progress("Библиотеки", 0, 0);
  EXPECT_DOUBLE_EQ(t.view().percent, 100.0 / 3);
  EXPECT_EQ(t.view().message, "Библиотеки: 0 из 0");

  t.Msgf("Запуск {}", quote("1.20.1"));
  EXPECT_EQ(t.view().percent, -1);
  EXPECT_EQ(t.view().message, "Запуск \"1.20.1\"");
}

TEST(TaskTest, ViewJsonKeysInOrderAndOmittedWhenEmpty) {
  Task t("0123456789ab", "Сборка", Context::background());
  TaskView running = t.view();
  TaskView failed = running;
  failed.status = "error";
  failed.error = "нет места";
  failed.ended = running.started + 5s;
  // The failed view takes the result set on the task, so the two cases differ only in status,
  // error, end time and result.
  t.SetResult(Json{{"note", "готово"}});
  failed.result = t.view().result;

  struct Case {
    const char* name;
    TaskView view;
    std::vector<std::string> keys;
  };
  // Keys follow a fixed order, and error and result are left out when empty. ended is always
  // present, and a zero time point prints as "0001-01-01T00:00:00Z". percent is -1 in both cases
  // because no progress was reported.
  const Case cases[] = {
      {"running", running, {"id", "title", "status", "message", "percent", "started", "ended"}},
      {"failed with result",
       failed,
       {"id", "title", "status", "message", "error", "percent", "started", "ended", "result"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json j = toJson(c.view);
    std::vector<std::string> keys;
    for (auto& [k, _] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(j["id"], "0123456789ab");
    EXPECT_EQ(j["percent"], -1);
    EXPECT_EQ(j["started"], rfc3339(c.view.started));
  }
  EXPECT_EQ(toJson(running)["ended"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(toJson(failed)["ended"], rfc3339(running.started + 5s));
  EXPECT_EQ(toJson(failed)["result"], (Json{{"note", "готово"}}));
}

}  // namespace
}  // namespace tavro
