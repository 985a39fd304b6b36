#pragma once

#include "core/sync/NamedLock.h"
#include "download/engine/jobs/BaseJob.h"

#include <deque>
#include <functional>
#include <memory>

/// Owns the jobs that wait for a worker. Any thread may use it.
class JobQueue {
public:
    void pushFront(std::unique_ptr<BaseJob> job);
    void pushBack(std::unique_ptr<BaseJob> job);

    /// Waits for a job; null as soon as `giveUp` holds. Whoever makes it hold must call wakeWaiters().
    std::unique_ptr<BaseJob> take(const std::function<bool()>& giveUp);
    void wakeWaiters() noexcept;

    std::size_t size() const noexcept;
    void deleteAllJobs() noexcept;

private:
    mutable NamedLock lock_{L"JobQueue"};
    Condition changed_;
    std::deque<std::unique_ptr<BaseJob>> jobs_;
};
