#pragma once

#include "core/sync/NamedLock.h"
#include "core/sync/Thread.h"
#include "workflow/tasks/RunningTask.h"

#include <deque>
#include <optional>

namespace JV {

/// A queue of tasks, and one worker thread that executes them in their order. While the run's state is cancelled the
/// worker begins no task.
///
/// Any thread may enqueue; only the workflow's thread starts and stops. The owner stops a manager before destroying it.
class TaskManager {
public:
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    /// Throws Status::ThreadStartFailed.
    void start();
    bool isStarted() const noexcept { return static_cast<bool>(worker_); }

    /// A task may be queued before the start.
    void enqueue(const QueuedTask& task);

    /// Waits for the task in hand, which only a cancel of the run's state cuts short, and drops the others.
    void stopAndJoin() noexcept;

protected:
    explicit TaskManager(const TaskEnvironment& environment) : environment_(environment) {}
    virtual ~TaskManager() = default;

    /// Reports the task's outcome, or throws: JV::RException to run it again, and JV::EException after a failure or a
    /// cancel. Any other exception fails the run.
    virtual void execute(RunningTask& task) = 0;

    /// Makes a task that sleeps between polls look at the run's state now. Called beside execute().
    virtual void wake() noexcept {}

private:
    void workerThread();
    std::optional<QueuedTask> takeNext();
    void runToItsEnd(QueuedTask& queued);
    void run(RunningTask& task);

    const TaskEnvironment environment_;

    NamedLock lock_{L"TaskManager"};
    Condition changed_;
    std::deque<QueuedTask> queue_;
    bool stopping_ = false;

    Thread worker_;
};

} // namespace JV
