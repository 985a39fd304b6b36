#pragma once

#include "core/sync/NamedLock.h"
#include "download/package/PDMStatus.h"

#include <chrono>
#include <utility>

namespace zerva::PackageDownloadManager {

/// Where a download publishes its status block. Its lock is never held for long, so any thread may read at any time,
/// and a status always comes with the error record that belongs to it.
class PDMStatusBoard {
public:
    PDMStatusBlock read() const
    {
        const NamedLockGuard guard(lock_);
        return block_;
    }

    PDMStatus status() const noexcept
    {
        const NamedLockGuard guard(lock_);
        return block_.status;
    }

    template <typename Change>
    void update(Change change)
    {
        const NamedLockGuard guard(lock_);
        change(block_);
        changed_.notifyAll();
    }

    void setStatus(PDMStatus status)
    {
        update([status](PDMStatusBlock& block) { block.status = status; });
    }

    PDMStatusBlock waitForChange(PDMStatus seen, std::chrono::milliseconds timeout)
    {
        const NamedLockGuard guard(lock_);
        changed_.waitFor(lock_, timeout, [&] { return block_.status != seen || std::exchange(interrupted_, false); });
        return block_;
    }

    void interruptWait()
    {
        update([this](PDMStatusBlock&) { interrupted_ = true; });
    }

private:
    mutable NamedLock lock_{L"PDMStatusBoard"};
    Condition changed_;
    PDMStatusBlock block_;
    bool interrupted_ = false;
};

} // namespace zerva::PackageDownloadManager
