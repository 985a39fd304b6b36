#include "catalogue/run/RunState.h"

void RunState::reset() noexcept
{
    const NamedLockGuard guard(lock_);
    cancelled_.reset();
}

void RunState::cancel() noexcept
{
    const NamedLockGuard guard(lock_);
    cancelled_.set();
    answered_.notifyAll();
}

void RunState::resume() noexcept
{
    const NamedLockGuard guard(lock_);
    ++resumes_;
    answered_.notifyAll();
}

bool RunState::waitForUser(const std::function<void()>& announce)
{
    std::uint64_t earlierResumes = 0;
    {
        const NamedLockGuard guard(lock_);
        if (isCancelled())
            return false;
        earlierResumes = resumes_;
    }

    announce();

    const NamedLockGuard guard(lock_);
    answered_.wait(lock_, [&] { return isCancelled() || resumes_ != earlierResumes; });
    return !isCancelled();
}
