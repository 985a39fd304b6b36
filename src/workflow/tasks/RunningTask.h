#pragma once

#include "catalogue/product/ApplicationManager.h"
#include "catalogue/run/PackageTask.h"
#include "catalogue/run/ProgressMessage.h"
#include "catalogue/run/RunState.h"
#include "core/log/LogChannel.h"
#include "core/sync/Clock.h"

#include <functional>
#include <optional>
#include <string>

/// What the tasks of a run share. All of it outlives them.
struct TaskEnvironment {
    RunState& state;
    ProgressSink& progress;
    TaskQueue& chains;
};

/// A task on its way through a manager's queue, which a retry passes again.
struct QueuedTask {
    PackageTask task;
    PackageInfo* owner = nullptr; ///< Its chain holds the task, and the task is reported under its name.
    std::uint64_t reportedBytes = 0;
};

/// How one kind of task speaks of its failures.
struct TaskWording {
    LogChannel log;

    /// Takes the package's display text and the status.
    LogFormat<std::wstring, Status> failed;

    /// For the task of a product that has failed softly; takes the package's name. A kind without it never fails
    /// softly.
    std::optional<LogFormat<std::wstring>> ignored{};
};

/// One attempt at a task, as the code that executes it sees it. It belongs to the worker's thread.
class RunningTask {
public:
    RunningTask(QueuedTask& queued, const TaskEnvironment& environment) : queued_(queued), environment_(environment) {}

    TaskKind kind() const noexcept { return queued_.task.kind; }
    bool dbOnly() const noexcept { return queued_.task.dbOnly; }
    PackageInfo& package() const noexcept { return *queued_.task.package; }
    ApplicationManager& product() const noexcept { return package().product(); }
    ProgressSink& progress() const noexcept { return environment_.progress; }
    RunState& state() const noexcept { return environment_.state; }

    /// Throws JV::EException.
    void stopIfCancelled() const;

    /// Runs the work and reports its one outcome. A JV::CException is a soft dependency's soft failure; for any other
    /// product it fails the run, and JV::EException is thrown in its place. Other exceptions pass.
    void perform(const TaskWording& wording, const std::function<void()>& work);

    /// Reports the task done, and starts the next one of its chain.
    void finish();

    void fail(Status code);

    /// What the client is told with the status of a failure.
    void setErrorDetails(std::wstring details) { errorDetails_ = std::move(details); }

    /// `bytes` counts from the start of this attempt. What an earlier attempt reported is not reported again.
    void reportProgress(std::uint64_t bytes);

    /// Tells the client why the task cannot go on. True after a resume and false after a cancel.
    [[nodiscard]] bool waitForUser(Status code, const std::wstring& reason);

    std::chrono::seconds elapsed() const;

private:
    void failSoftly(Status code);
    void post(ProgressMessageType type, Status code = Status::Success, std::wstring message = {},
              std::uint64_t bytes = 0);

    QueuedTask& queued_;
    const TaskEnvironment& environment_;
    const Clock::TimePoint startTime_ = Clock::current().now();
    std::uint64_t bytes_ = 0;
    std::wstring errorDetails_;
};
