#pragma once

#include "core/Win32.h"

#include <chrono>
#include <string>

/// A lock between the threads of this process. The thread that holds it may take it again.
class NamedLock {
public:
    /// The id only tells locks apart in a debugger.
    explicit NamedLock(std::wstring id) noexcept;
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;
    ~NamedLock() { DeleteCriticalSection(&section_); }

    void lock() noexcept { EnterCriticalSection(&section_); }
    void unlock() noexcept { LeaveCriticalSection(&section_); }

private:
    friend class Condition;

    std::wstring id_;
    CRITICAL_SECTION section_;
};

class [[nodiscard]] NamedLockGuard {
public:
    explicit NamedLockGuard(NamedLock& lock) noexcept : lock_(lock) { lock_.lock(); }
    NamedLockGuard(const NamedLockGuard&) = delete;
    NamedLockGuard& operator=(const NamedLockGuard&) = delete;
    ~NamedLockGuard() { lock_.unlock(); }

private:
    NamedLock& lock_;
};

/// Waits for a change of the state that a NamedLock guards. A waiter must hold that lock exactly once.
class Condition {
public:
    Condition() noexcept = default;
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    template <typename Predicate>
    void wait(NamedLock& lock, Predicate isMet)
    {
        while (!isMet())
            SleepConditionVariableCS(&variable_, &lock.section_, INFINITE);
    }

    /// False when the time ran out first.
    template <typename Predicate>
    bool waitFor(NamedLock& lock, std::chrono::milliseconds timeout, Predicate isMet)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!isMet()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            SleepConditionVariableCS(&variable_, &lock.section_, static_cast<DWORD>(left.count()));
        }
        return true;
    }

    void notifyOne() noexcept { WakeConditionVariable(&variable_); }
    void notifyAll() noexcept { WakeAllConditionVariable(&variable_); }

private:
    CONDITION_VARIABLE variable_ = CONDITION_VARIABLE_INIT;
};
