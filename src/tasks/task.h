#pragma once
// Background tasks: work that outlives the request that started it. A task runs its body on
// its own thread, reports a message and a percentage while it works, can be cancelled, and
// ends as "done" or "error" with an optional JSON result for the client.
#include <fmt/core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "core/thread_group.h"

namespace tavro {

// A copy of a task's fields taken under its lock.
struct TaskView {
  std::string id;
  std::string title;
  std::string status;  // "running", "done" or "error"
  std::string message;
  std::string error;
  double percent = -1;  // -1 while no percentage is known
  clock::TimePoint started;
  clock::TimePoint ended;  // the zero time while running
  // Shared rather than optional: Json is only forward-declared here, and views are copied
  // often while results never change once set.
  std::shared_ptr<const Json> result;
};

// Keys id, title, status, message, error (when not empty), percent, started, ended,
// result (when set); times in RFC 3339.
Json toJson(const TaskView& v);

class Task {
 public:
  // `ctx` is the token handed to the body; cancelling it is how the task is cancelled.
  Task(std::string id, std::string title, Context ctx);

  const std::string& ID() const { return id_; }
  const std::string& Title() const { return title_; }

  // Replaces the message; the percentage becomes unknown (-1).
  void Msg(std::string text);
  template <typename... Args>
  void Msgf(fmt::format_string<Args...> f, Args&&... args) {
    Msg(fmt::format(f, std::forward<Args>(args)...));
  }
  // "label: done из total"; the percentage changes only when total > 0.
  void Progress(std::string_view label, int64_t done, int64_t total);
  // The outcome the client reads from the task's view.
  void SetResult(Json result);

  TaskView view() const;

 private:
  friend class TaskManager;
  bool running() const;
  void finish(const Status& outcome);
  void crash(std::string_view fault);

  const std::string id_;
  const std::string title_;
  const Context ctx_;
  mutable std::mutex mu_;
  std::string status_ = "running";
  std::string message_;
  std::string error_;
  double percent_ = -1;
  clock::TimePoint started_;
  clock::TimePoint ended_;
  std::shared_ptr<const Json> result_;
};

// The body must return soon after `ctx` is cancelled, preferably with *ctx.err().
using TaskBody = std::function<Status(const Context& ctx, Task& task)>;

// Owns the tasks of the process. Lock order: the manager's lock before any task's lock.
class TaskManager {
 public:
  // Registers the task and starts `body` on a new thread; returns at once.
  std::shared_ptr<Task> Run(std::string title, TaskBody body);
  // Running tasks and those that ended within the last 120 seconds, oldest first.
  std::vector<TaskView> List() const;
  // Any retained task, however long ago it ended; null when there is none with that id.
  std::shared_ptr<Task> Get(std::string_view id) const;
  // Asks the task to stop; its status changes only when the body returns.
  void Cancel(std::string_view id);
  bool Busy() const;
  // Asks every running task to stop.
  void CancelAll();
  // Waits up to `limit` (real time) for every body to return; true when none is left.
  bool WaitAll(std::chrono::milliseconds limit) { return bodies_.waitAll(limit); }

  TaskManager() = default;
  ~TaskManager();  // cancels every task and waits for every body

 private:
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Task>> tasks_;  // oldest first
  ThreadGroup bodies_;  // last member: its threads end before the rest goes away
};

}  // namespace tavro
