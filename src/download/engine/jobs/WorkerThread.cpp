#include "download/engine/jobs/WorkerThread.h"

#include "core/ScopeExit.h"
#include "core/sync/Clock.h"
#include "download/engine/EngineLog.h"

namespace {

/// A job that fails at once would otherwise spin until the monitor next looks at the errors.
constexpr auto kPauseAfterFailure = 10ms;

} // namespace

WorkerThread::WorkerThread(JobQueue& queue, std::uint32_t number, std::function<void()> onException)
    : queue_(queue), number_(number), onException_(std::move(onException))
{
}

bool WorkerThread::start()
{
    thread_ = startThread([this] { ThreadProc(); });
    if (!thread_)
        engineLog().error(L"failed to create a new thread. Fatal Error");
    return static_cast<bool>(thread_);
}

void WorkerThread::run()
{
    engineLog().trace(L"running the thread (%d)", number_);
    const NamedLockGuard guard(lock_);
    if (state_ == State::Stopping)
        return;
    state_ = State::Running;
    toldToRunDuringJob_ = true;
    changed_.notifyAll();
}

void WorkerThread::pause()
{
    engineLog().trace(L"pausing the thread (%d)", number_);
    leaveRunning(State::Paused, JobState::PauseRequested);
}

void WorkerThread::stop() noexcept
{
    leaveRunning(State::Stopping, JobState::StopRequested);
}

void WorkerThread::waitUntilIdle()
{
    const NamedLockGuard guard(lock_);
    changed_.wait(lock_, [&] { return currentJob_ == nullptr; });
}

void WorkerThread::terminateCurrentJob()
{
    const NamedLockGuard guard(lock_);
    if (currentJob_)
        engineLog().trace(L"forcing to terminate the download job (%d)", currentJob_->id());
    interruptJob(JobState::StopRequested);
}

void WorkerThread::leaveRunning(State state, JobState jobState) noexcept
{
    const NamedLockGuard guard(lock_);
    if (state_ == State::Stopping)
        return;
    state_ = state;
    interruptJob(jobState);
    changed_.notifyAll();
    queue_.wakeWaiters();
}

void WorkerThread::interruptJob(JobState state) noexcept
{
    if (!currentJob_)
        return;
    currentJob_->setState(state);
    interrupted_.set();
}

void WorkerThread::ThreadProc()
{
    while (waitUntilRunning()) {
        try {
            if (auto job = queue_.take([this] { return state_ != State::Running; }))
                runJob(std::move(job));
        } catch (...) {
            onException_();
        }
    }
}

bool WorkerThread::waitUntilRunning()
{
    const NamedLockGuard guard(lock_);
    changed_.wait(lock_, [&] { return state_ != State::Paused; });
    return state_ == State::Running;
}

void WorkerThread::runJob(std::unique_ptr<BaseJob> job)
{
    JobResult result = JobResult::Interrupted;
    if (beginJob(*job)) {
        const ScopeExit letGo([&] { endJob(result == JobResult::BackOff); });
        result = job->execute(number_, interrupted_);
        if (result == JobResult::Failed)
            (void)Clock::current().pause(kPauseAfterFailure, interrupted_);
    }

    if (result == JobResult::Unrecoverable)
        engineLog().info(L"WorkerThread::ThreadProc Current job is in Error State which is not recoverable");
    else if (result != JobResult::Finished)
        queue_.pushFront(std::move(job));
}

bool WorkerThread::beginJob(BaseJob& job)
{
    const NamedLockGuard guard(lock_);
    if (state_ != State::Running)
        return false;
    job.setState(JobState::Running);
    interrupted_.reset();
    currentJob_ = &job;
    toldToRunDuringJob_ = false;
    return true;
}

void WorkerThread::endJob(bool backOff) noexcept
{
    const NamedLockGuard guard(lock_);

    // The monitor may have finished its wait already, and would not tell this worker to run a second time.
    if (backOff && state_ == State::Running && !toldToRunDuringJob_)
        state_ = State::Paused;
    currentJob_ = nullptr;
    changed_.notifyAll();
}
