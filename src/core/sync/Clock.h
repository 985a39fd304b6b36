#pragma once

#include "core/sync/Event.h"

#include <chrono>

using namespace std::chrono_literals;

/// The library's time. Back-offs, retry pauses, throttles and deadlines go through it, so that tests can skip them.
/// A poll does not: it waits on the Event or Condition of the state that it polls, with its interval as the time-out.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    static Clock& current() noexcept;

    /// Null brings the real clock back. Call it only while no other thread of the library runs.
    static void replace(Clock* clock) noexcept;

    virtual ~Clock() = default;

    virtual TimePoint now() const;
    virtual WallTime wallTime() const;

    void pause(std::chrono::milliseconds duration) { elapse(duration, nullptr); }

    /// False when `cancel` ended the pause.
    [[nodiscard]] bool pause(std::chrono::milliseconds duration, const Event& cancel)
    {
        return elapse(duration, &cancel);
    }

protected:
    virtual bool elapse(std::chrono::milliseconds duration, const Event* cancel);
};
