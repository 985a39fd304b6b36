#pragma once

#include "core/sync/Clock.h"

#include <cstdint>

/// How a download that lost its connection is tried again: after a second, then two, then three. The next loss with no
/// progress since the last try is final. Not thread-safe: it belongs to the one thread that follows the download.
class ForcedRetries {
public:
    static constexpr int kMost = 3;
    static constexpr auto kStep = 1s;

    bool exhausted() const noexcept { return count_ == kMost; }

    /// Tries made since the download last moved on.
    int count() const noexcept { return count_; }

    /// A download that has moved on since the last try is given all its tries again.
    void progressed(std::int32_t percent) noexcept
    {
        if (percent != percentAtLastTry_)
            count_ = 0;
    }

    /// Counts a try, and waits before it. False when `cancel` ended the wait.
    [[nodiscard]] bool pauseBeforeNext(std::int32_t percent, const Event& cancel)
    {
        percentAtLastTry_ = percent;
        ++count_;
        return Clock::current().pause(count_ * kStep, cancel);
    }

private:
    int count_ = 0;
    std::int32_t percentAtLastTry_ = -1;
};
