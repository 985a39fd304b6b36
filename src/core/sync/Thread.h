#pragma once

#include "core/Handles.h"

#include <chrono>
#include <functional>

/// A thread that its owner joins: explicitly, by assigning another, or by destroying it.
/// Declare it after the members that its routine uses.
class Thread {
public:
    Thread() noexcept = default;
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread() { join(); }

    /// True from a successful start until the join.
    explicit operator bool() const noexcept { return static_cast<bool>(handle_); }

    bool isCurrent() const noexcept;

    /// True when the routine has ended, or was never started.
    bool waitFor(std::chrono::milliseconds timeout) const noexcept;

    /// Does nothing on the thread itself, which would wait for ever.
    void join() noexcept;

private:
    friend Thread startThread(std::function<void()> routine) noexcept;

    UniqueHandle handle_;
};

/// An empty Thread when the routine is empty or no thread can be started.
/// An exception that leaves the routine is logged and ends only that thread.
[[nodiscard]] Thread startThread(std::function<void()> routine) noexcept;

/// For a system call that may never return. The routine must own all that it uses; the thread keeps this library loaded
/// for as long as it runs. While another such thread runs, the start does not wait for the loader, which that thread
/// may hold for good. The caller may wait on the handle, which is empty when no thread can be started.
[[nodiscard]] UniqueHandle startAbandonableThread(std::function<void()> routine) noexcept;
