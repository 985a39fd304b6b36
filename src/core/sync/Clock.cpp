#include "core/sync/Clock.h"

#include <atomic>

namespace {

constinit std::atomic<Clock*> replacement = nullptr;

} // namespace

Clock& Clock::current() noexcept
{
    static Clock real;
    Clock* const replaced = replacement;
    return replaced ? *replaced : real;
}

void Clock::replace(Clock* clock) noexcept
{
    replacement = clock;
}

Clock::TimePoint Clock::now() const
{
    return std::chrono::steady_clock::now();
}

Clock::WallTime Clock::wallTime() const
{
    return std::chrono::system_clock::now();
}

bool Clock::elapse(std::chrono::milliseconds duration, const Event* cancel)
{
    if (cancel)
        return !cancel->waitFor(duration);
    Sleep(toWaitTime(duration));
    return true;
}
