/*
 * TaskManager::Run wraps each body in a Task with its own cancellable context, records it, trims
 * old entries and starts the body on the thread group. While it runs, the body reports through
 * Msg, Progress and SetResult, each under the task's mutex. When it returns, finish or crash sets
 * the final status, and then the context is cancelled. List, Get and the routes only ever read
 * copies taken by view() under that same mutex.
 */
#include "tasks/task.h"

#include <exception>
#include <optional>
#include <thread>

#include "core/json_fields.h"
#include "core/log.h"
#include "core/time.h"
#include "util/ids.h"

namespace tavro {

namespace {

// Once more than 40 tasks are held, only the last 25 are kept, plus any older ones still running.
constexpr size_t kRetainAbove = 40;
constexpr size_t kRetainLast = 25;
constexpr auto kListAfterEnd = std::chrono::seconds(120);

// Whole percentages are written as integers (-1, 100) rather than -1.0 and 100.0.
Json percentJson(double p) {
  // 50.0 is written as 50, while 33.3 stays a double.
  if (p == static_cast<double>(static_cast<int64_t>(p))) return static_cast<int64_t>(p);
  return p;
}

constexpr auto kTaskViewFields = fieldTable(
    field("id", &TaskView::id),
    field("title", &TaskView::title),
    field("status", &TaskView::status),
    field("message", &TaskView::message),
    field("error", &TaskView::error).omitEmpty(),
    field("percent", &TaskView::percent).writeWith(percentJson),
    field("started", &TaskView::started).writeWith(rfc3339),
    field("ended", &TaskView::ended).writeWith(rfc3339),
    field("result", &TaskView::result).omitEmpty());

}  // namespace

Json toJson(const TaskView& v) { return kTaskViewFields.write(v); }

Task::Task(std::string id, std::string title, Context ctx)
    : id_(std::move(id)), title_(std::move(title)), ctx_(std::move(ctx)), started_(clock::now()) {}

void Task::Msg(std::string text) {
  std::lock_guard lk(mu_);
  message_ = std::move(text);
  // A plain message means progress is no longer known, so the bar goes back to indeterminate.
  percent_ = -1;
}

void Task::Progress(std::string_view label, int64_t done, int64_t total) {
  std::string text = fmt::format("{}: {} из {}", label, done, total);
  std::lock_guard lk(mu_);
  // 3 of 12 gives 25; a total of 0 leaves the previous percentage in place.
  if (total > 0) percent_ = static_cast<double>(done) * 100 / static_cast<double>(total);
  message_ = std::move(text);
}

void Task::SetResult(Json result) {
  // The shared pointer is built before locking, so the lock only covers swapping the pointer.
  auto shared = std::make_shared<const Json>(std::move(result));
  std::lock_guard lk(mu_);
  result_ = std::move(shared);
}

TaskView Task::view() const {
  std::lock_guard lk(mu_);
  return TaskView{id_, title_, status_, message_, error_, percent_, started_, ended_, result_};
}

bool Task::running() const {
  std::lock_guard lk(mu_);
  return status_ == "running";
}

void Task::finish(const Status& outcome) {
  // Logging happens before the task's lock is taken.
  if (!outcome) logf("task {} failed: {}", quote(title_), outcome.error().text());
  std::lock_guard lk(mu_);
  ended_ = clock::now();
  if (outcome) {
    status_ = "done";
    percent_ = 100;
    message_ = "Готово";
  } else {
    status_ = "error";
    error_ = outcome.error().text();
  }
}

// Used when the body threw instead of returning a Status; the message stays whatever the body last
// set.
void Task::crash(std::string_view fault) {
  logf("task {} panic: {}", quote(title_), fault);
  std::lock_guard lk(mu_);
  status_ = "error";
  error_ = fmt::format("внутренняя ошибка: {}", fault);
  ended_ = clock::now();
}

std::shared_ptr<Task> TaskManager::Run(std::string title, TaskBody body) {
  auto task = std::make_shared<Task>(randID(6), std::move(title), Context::background().withCancel());
  {
    std::lock_guard lk(mu_);
    tasks_.push_back(task);
    if (tasks_.size() > kRetainAbove) {
      std::vector<std::shared_ptr<Task>> kept;
      // With 41 tasks, lastFrom is 16, so indices 16 to 40 are kept along with any earlier running
      // tasks. running() takes each task's lock while the manager's lock is held, which is the
      // declared lock order.
      const size_t lastFrom = tasks_.size() - kRetainLast;
      for (size_t i = 0; i < tasks_.size(); ++i)
        if (i >= lastFrom || tasks_[i]->running()) kept.push_back(std::move(tasks_[i]));
      tasks_ = std::move(kept);
    }
  }
  bodies_.spawn([task, body = std::move(body)] {
    // outcome stays empty only when the body throws, and that sends the task to crash instead of
    // finish.
    std::optional<Status> outcome;
    std::string fault;
    try {
      outcome = body(task->ctx_, *task);
    } catch (const std::exception& e) {
      fault = e.what();
    } catch (...) {
      fault = "unknown";
    }
    if (outcome)
      task->finish(*outcome);
    else
      task->crash(fault);
    // Cancelling only after the status is final releases anything still waiting on the token.
    task->ctx_.cancel();
  });
  return task;
}

void TaskManager::CancelAll() {
  std::lock_guard lk(mu_);
  for (const auto& t : tasks_) t->ctx_.cancel();
}

TaskManager::~TaskManager() { CancelAll(); }

std::vector<TaskView> TaskManager::List() const {
  // Ended tasks stay listed for 120 seconds after their end time; running tasks always appear.
  const auto since = clock::now() - kListAfterEnd;
  std::vector<TaskView> out;
  std::lock_guard lk(mu_);
  for (const auto& t : tasks_) {
    TaskView v = t->view();
    if (v.status == "running" || v.ended >= since) out.push_back(std::move(v));
  }
  return out;
}

std::shared_ptr<Task> TaskManager::Get(std::string_view id) const {
  std::lock_guard lk(mu_);
  for (const auto& t : tasks_)
    if (t->ID() == id) return t;
  return nullptr;
}

void TaskManager::Cancel(std::string_view id) {
  // An ended task's token is already cancelled, so this is a no-op for it. Cancelling
  // outside the manager's lock keeps cancel callbacks free to look at tasks.
  if (auto t = Get(id)) t->ctx_.cancel();
}

// True as soon as any retained task is still running.
bool TaskManager::Busy() const {
  std::lock_guard lk(mu_);
  for (const auto& t : tasks_)
    if (t->running()) return true;
  return false;
}

}  // namespace tavro
