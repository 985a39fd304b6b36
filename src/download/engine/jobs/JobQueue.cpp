#include "download/engine/jobs/JobQueue.h"

void JobQueue::pushFront(std::unique_ptr<BaseJob> job)
{
    const NamedLockGuard guard(lock_);
    jobs_.push_front(std::move(job));
    changed_.notifyAll();
}

void JobQueue::pushBack(std::unique_ptr<BaseJob> job)
{
    const NamedLockGuard guard(lock_);
    jobs_.push_back(std::move(job));
    changed_.notifyAll();
}

std::unique_ptr<BaseJob> JobQueue::take(const std::function<bool()>& giveUp)
{
    const NamedLockGuard guard(lock_);
    changed_.wait(lock_, [&] { return giveUp() || !jobs_.empty(); });
    if (jobs_.empty() || giveUp())
        return nullptr;
    std::unique_ptr<BaseJob> job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

void JobQueue::wakeWaiters() noexcept
{
    const NamedLockGuard guard(lock_);
    changed_.notifyAll();
}

std::size_t JobQueue::size() const noexcept
{
    const NamedLockGuard guard(lock_);
    return jobs_.size();
}

void JobQueue::deleteAllJobs() noexcept
{
    const NamedLockGuard guard(lock_);
    jobs_.clear();
}
