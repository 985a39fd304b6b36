#pragma once

#include "core/Win32.h"

/// Puts the thread's last system error back when the scope ends, so that clean-up and logging cannot hide a failure.
class LastErrorGuard {
public:
    LastErrorGuard() noexcept = default;
    LastErrorGuard(const LastErrorGuard&) = delete;
    LastErrorGuard& operator=(const LastErrorGuard&) = delete;
    ~LastErrorGuard() { SetLastError(error_); }

private:
    DWORD error_ = GetLastError();
};
