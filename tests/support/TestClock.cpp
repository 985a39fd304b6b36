/*
 * Puts itself in the place of the current clock and adds skipped_ to the base clock's readings.
 * Long pauses and advance() only make that offset grow, so code that waits sees time pass without
 * waiting. One lock guards the offset, the frozen time and the noted pauses.
 */
#include "support/TestClock.h"

#include <ctime>

namespace test {

TestClock::TestClock(std::chrono::milliseconds skipFrom) : skipFrom_(skipFrom), previous_(Clock::current())
{
    Clock::replace(this);
}

TestClock::~TestClock()
{
    // Clocks that are nested must therefore end in the reverse order of their making.
    Clock::replace(&previous_);
}

Clock::TimePoint TestClock::now() const
{
    const NamedLockGuard guard(lock_);
    return Clock::now() + skipped_;
}

Clock::WallTime TestClock::wallTime() const
{
    const NamedLockGuard guard(lock_);
    return frozenWallTime_.value_or(Clock::wallTime()) + skipped_;
}

void TestClock::advance(std::chrono::milliseconds duration)
{
    const NamedLockGuard guard(lock_);
    skipped_ += duration;
}

void TestClock::setLocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{second, minute, hour, day, month - 1, year - 1900, 0, 0, -1};
    const NamedLockGuard guard(lock_);
    // wallTime() adds skipped_ again, so it is taken off first: after 10 s of skips, 12:00:00 is
    // stored as 11:59:50 and read as 12:00:00.
    frozenWallTime_ = std::chrono::system_clock::from_time_t(std::mktime(&local)) - skipped_;
}

std::vector<std::chrono::milliseconds> TestClock::pauses() const
{
    const NamedLockGuard guard(lock_);
    return pauses_;
}

bool TestClock::elapse(std::chrono::milliseconds duration, const Event* cancel)
{
    if (duration < skipFrom_)
        return Clock::elapse(duration, cancel);
    // A pause that is already cancelled is neither noted nor skipped.
    if (cancel && cancel->isSet())
        return false;

    const NamedLockGuard guard(lock_);
    pauses_.push_back(duration);
    skipped_ += duration;
    return true;
}

} // namespace test
