#pragma once

#include "core/LastError.h"

#include <utility>

/// Runs an action, which must not throw, when the scope ends. For undoing what is not a handle.
template <typename Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    ~ScopeExit()
    {
        const LastErrorGuard keepLastError;
        if (armed_)
            action_();
    }

    void dismiss() noexcept { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};
