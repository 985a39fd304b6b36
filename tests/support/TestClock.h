#pragma once

#include "core/sync/Clock.h"
#include "core/sync/NamedLock.h"

#include <optional>
#include <vector>

namespace test {

/// The library's clock for as long as it lives. Time passes as usual, but a pause of `skipFrom` or more is over at
/// once: it is noted, and the clock jumps ahead by it. Declare it before whatever starts threads. At its end the clock
/// that it replaced is back.
class TestClock final : public Clock {
public:
    explicit TestClock(std::chrono::milliseconds skipFrom = 50ms);
    ~TestClock() override;

    TimePoint now() const override;
    WallTime wallTime() const override;

    void advance(std::chrono::milliseconds duration);

    /// From now on the wall time stands still, but for skipped pauses and advance().
    void setLocalTime(int year, int month, int day, int hour, int minute, int second);

    /// The pauses that were skipped, in order.
    std::vector<std::chrono::milliseconds> pauses() const;

private:
    bool elapse(std::chrono::milliseconds duration, const Event* cancel) override;

    const std::chrono::milliseconds skipFrom_;
    Clock& previous_;
    mutable NamedLock lock_{L"TestClock"};
    std::chrono::milliseconds skipped_{};
    std::optional<WallTime> frozenWallTime_;
    std::vector<std::chrono::milliseconds> pauses_;
};

} // namespace test
