#pragma once

#include "core/sync/Clock.h"

#include <atomic>

/// The monitor measures in whole seconds.
inline std::chrono::seconds currentSecond()
{
    return std::chrono::floor<std::chrono::seconds>(Clock::current().now().time_since_epoch());
}

/// When a downloader thread last showed life. That thread writes it, and the monitor reads it.
class ThreadStats {
public:
    void begin()
    {
        lastSignOfLife_ = currentSecond();
        hasReceived_ = false;
        active_ = true;
    }

    void noteActivity()
    {
        lastSignOfLife_ = currentSecond();
        hasReceived_ = true;
    }

    void end() noexcept { active_ = false; }

    bool isActive() const noexcept { return active_; }
    bool hasReceived() const noexcept { return hasReceived_; }
    std::chrono::seconds lastSignOfLife() const noexcept { return lastSignOfLife_; }

private:
    std::atomic<bool> active_ = false;
    std::atomic<bool> hasReceived_ = false;
    std::atomic<std::chrono::seconds> lastSignOfLife_{};
};
