#pragma once

#include "core/sync/Clock.h"

#include <atomic>
#include <cstddef>

/// The monitor measures in whole seconds.
inline std::chrono::seconds currentSecond()
{
    return std::chrono::floor<std::chrono::seconds>(Clock::current().now().time_since_epoch());
}

/// When a downloader thread last showed life. That thread writes it, and the monitor reads it.
///
/// A connection shows life with each kibibyte that it brings, not with each byte: one that trickles a byte now and then
/// would otherwise never look hung, while the slowest network that a product is downloaded over brings a kibibyte in
/// well under the silence after which the monitor replaces a connection.
class ThreadStats {
public:
    static constexpr std::size_t kBytesThatShowLife = 1024;

    void begin()
    {
        unproven_ = 0;
        lastSignOfLife_ = currentSecond();
        active_ = true;
    }

    /// The thread waited for something other than the server, such as room on the disk.
    void noteLife() { lastSignOfLife_ = currentSecond(); }

    void noteReceived(std::size_t bytes)
    {
        // What is left over counts towards the next kibibyte, however the reads cut the stream.
        unproven_ += bytes;
        if (unproven_ < kBytesThatShowLife)
            return;
        unproven_ %= kBytesThatShowLife;
        noteLife();
    }

    void end() noexcept { active_ = false; }

    bool isActive() const noexcept { return active_; }
    std::chrono::seconds lastSignOfLife() const noexcept { return lastSignOfLife_; }

private:
    std::atomic<bool> active_ = false;
    std::atomic<std::chrono::seconds> lastSignOfLife_{};

    /// Bytes since the last kibibyte; only the downloader thread touches it.
    std::size_t unproven_ = 0;
};
