#pragma once

#include "core/sync/Event.h"
#include "core/sync/NamedLock.h"

#include <cstdint>

/// Counts the memory of the segments that have arrived but are not written yet, so that a network that is faster than
/// the disk cannot fill it. Any thread may use it.
class WriteBacklog {
public:
    static constexpr std::uint64_t kLimit = std::uint64_t{96} * 1024 * 1024;

    WriteBacklog() { room_.set(); }

    void add(std::uint64_t bytes) noexcept
    {
        const NamedLockGuard guard(lock_);
        bytes_ += bytes;
        if (bytes_ >= kLimit)
            room_.reset();
    }

    void remove(std::uint64_t bytes) noexcept
    {
        const NamedLockGuard guard(lock_);
        bytes_ -= bytes;
        if (bytes_ < kLimit)
            room_.set();
    }

    /// Called before a segment is begun. False when `cancel` ended the wait.
    [[nodiscard]] bool waitForRoom(const Event& cancel) const noexcept { return room_.waitUnless(cancel); }

private:
    NamedLock lock_{L"WriteBacklog"};
    std::uint64_t bytes_ = 0;
    Event room_{Event::Reset::Manual};
};
