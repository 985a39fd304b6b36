#pragma once

#include "download/engine/jobs/WorkerThread.h"

#include <memory>
#include <vector>

/// The workers of one queue, numbered from 0. Those with the lowest numbers are active; the rest stay paused.
/// Its owner makes one call at a time.
class WorkerThreadPool {
public:
    WorkerThreadPool(JobQueue& queue, std::function<void()> onException);
    ~WorkerThreadPool() { stopAllThreads(); }

    /// The active workers set to work as they are made. After a failure there is none.
    bool start(std::uint32_t count, std::uint32_t activeCount);

    /// Waits for them.
    void stopAllThreads() noexcept;

    /// Returns once no job runs.
    void pauseAllThreads();
    void runActiveThreads();

    void activateNextThread();
    void deactivateThread();
    std::uint32_t activeCount() const noexcept { return activeCount_; }

    void terminateJobOf(std::uint32_t number) { workers_.at(number)->terminateCurrentJob(); }

private:
    JobQueue& queue_;
    const std::function<void()> onException_;
    std::vector<std::unique_ptr<WorkerThread>> workers_;
    std::uint32_t activeCount_ = 0;
};
