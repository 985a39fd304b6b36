#pragma once

#include "core/sync/NamedLock.h"
#include "core/sync/Thread.h"
#include "download/engine/jobs/JobQueue.h"

#include <atomic>
#include <functional>

/// Runs the jobs of one queue, and gives back to its head those that it could not finish. It starts paused.
/// Pausing and stopping end the current job's waits, so neither depends on the server.
class WorkerThread {
public:
    /// `onException` runs on the worker when a job throws, which loses the job.
    WorkerThread(JobQueue& queue, std::uint32_t number, std::function<void()> onException);

    /// Stops the thread and waits for it.
    ~WorkerThread() { stop(); }

    bool start();

    void run();
    void pause();
    void stop() noexcept;

    /// After pause().
    void waitUntilIdle();

    /// The job goes back to the queue, and the worker goes on.
    void terminateCurrentJob();

private:
    enum class State { Paused, Running, Stopping };

    void ThreadProc();
    bool waitUntilRunning();
    void runJob(std::unique_ptr<BaseJob> job);
    bool beginJob(BaseJob& job);
    void endJob(bool backOff) noexcept;

    void leaveRunning(State state, JobState jobState) noexcept;
    void interruptJob(JobState state) noexcept;

    JobQueue& queue_;
    const std::uint32_t number_;
    const std::function<void()> onException_;

    NamedLock lock_{L"WorkerThread"};
    Condition changed_;

    /// Changed under the lock, and also read under the queue's.
    std::atomic<State> state_ = State::Paused;

    BaseJob* currentJob_ = nullptr;
    bool toldToRunDuringJob_ = false;
    Event interrupted_{Event::Reset::Manual};

    Thread thread_;
};
