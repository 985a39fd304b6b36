#include "download/engine/jobs/WorkerThreadPool.h"

#include "core/sync/Clock.h"
#include "download/engine/EngineLog.h"

namespace {

/// Spares the server a burst of connections.
constexpr auto kPauseBetweenStarts = 10ms;

} // namespace

WorkerThreadPool::WorkerThreadPool(JobQueue& queue, std::function<void()> onException)
    : queue_(queue), onException_(std::move(onException))
{
}

bool WorkerThreadPool::start(std::uint32_t count, std::uint32_t activeCount)
{
    stopAllThreads();
    for (std::uint32_t number = 0; number < count; ++number) {
        workers_.push_back(std::make_unique<WorkerThread>(queue_, number, onException_));
        if (!workers_.back()->start()) {
            engineLog().error(L"Failed to create a new worker thead .");
            stopAllThreads();
            return false;
        }
        if (number >= activeCount)
            continue;
        if (number > 0)
            Clock::current().pause(kPauseBetweenStarts);
        activateNextThread();
    }
    return true;
}

void WorkerThreadPool::stopAllThreads() noexcept
{
    for (const auto& worker : workers_)
        worker->stop();
    workers_.clear();
    activeCount_ = 0;
}

void WorkerThreadPool::pauseAllThreads()
{
    for (const auto& worker : workers_)
        worker->pause();
    for (const auto& worker : workers_)
        worker->waitUntilIdle();
}

void WorkerThreadPool::runActiveThreads()
{
    for (std::uint32_t number = 0; number < activeCount_; ++number)
        workers_[number]->run();
}

void WorkerThreadPool::activateNextThread()
{
    engineLog().trace(L"inside activate next thread api");
    if (activeCount_ == workers_.size())
        return;
    engineLog().trace(L"activating a thread - %d", activeCount_);
    workers_[activeCount_++]->run();
}

void WorkerThreadPool::deactivateThread()
{
    if (activeCount_ == 0)
        return;
    --activeCount_;
    engineLog().trace(L"deactivating a thread - %d", activeCount_);
    workers_[activeCount_]->pause();
}
