/*
 * Runs the task routes over a real App rooted in a temporary directory. The router is called
 * directly with a bare method and path, and each test reads the status and JSON body from the
 * response.
 */
#include "tasks/routes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "api/router.h"
#include "app/app.h"
#include "core/json_impl.h"
#include "fakes/temp_dir.h"

namespace tavro {
namespace {

using namespace std::chrono_literals;

class TaskRoutesTest : public ::testing::Test {
 protected:
  // dir is declared before app, so the directory exists when App is built from its path. The
  // routes are registered once per test object.
  TaskRoutesTest() : app(dir.path()) { tasks::registerRoutes(router, app); }

  api::Response call(const std::string& method, const std::string& path) {
    api::Request req;
    req.method = method;
    req.path = path;
    api::Response res;
    router.serve(req, res);
    return res;
  }

  testing::TempDir dir;
  App app;
  api::Router router;
};

TEST_F(TaskRoutesTest, ViewAndCancel) {
  // The body sleeps for an hour and returns only when cancelled, handing back the context's error.
  // The view then shows that error as "context canceled".
  auto t = app.tasks.Run("Скачивание", [](const Context& ctx, Task& task) -> Status {
    task.Msg("ждём");
    ctx.sleepFor(1h);
    return *ctx.err();
  });
  auto view = call("GET", "/api/tasks/" + t->ID());
  ASSERT_EQ(view.status, 200) << view.body;
  Json j = Json::parse(view.body);
  EXPECT_EQ(j["id"], t->ID());
  EXPECT_EQ(j["title"], "Скачивание");
  EXPECT_EQ(j["status"], "running");

  auto cancelled = call("POST", "/api/tasks/" + t->ID() + "/cancel");
  EXPECT_EQ(cancelled.status, 200);
  EXPECT_EQ(Json::parse(cancelled.body), (Json{{"ok", true}}));
  for (int i = 0; i < 5000 && t->view().status == "running"; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(Json::parse(call("GET", "/api/tasks/" + t->ID()).body)["error"], "context canceled");

  // Viewing an unknown id answers 400, while cancelling one still answers 200.
  auto unknown = call("GET", "/api/tasks/ffffffffffff");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(Json::parse(unknown.body)["error"], "задача не найдена");
  EXPECT_EQ(call("POST", "/api/tasks/ffffffffffff/cancel").status, 200);
}

}  // namespace
}  // namespace tavro
