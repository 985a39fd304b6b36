#pragma once

#include "core/sync/SystemLevelMutex.h"

#include <optional>
#include <string>

/// Shows other installers on this machine that a product is being changed. It is advice only: it is tried once, and a
/// run goes on without it. One thread uses it at a time, not necessarily the same one.
class ProductLock {
public:
    void acquire(const std::wstring& sapCode);

    /// Does nothing when the lock is not held.
    void release() noexcept;

    bool isHeld() const noexcept { return mutex_.has_value(); }

private:
    std::wstring sapCode_;
    std::optional<YovaUtils::NamedSystemLevelMutex> mutex_;
};
