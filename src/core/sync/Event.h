#pragma once

#include "core/Handles.h"

#include <chrono>

/// A timeout for a Windows wait: never negative, and never mistaken for INFINITE.
DWORD toWaitTime(std::chrono::milliseconds timeout) noexcept;

/// An unnamed Windows event, not signalled at first. Any thread may use it.
class Event {
public:
    enum class Reset {
        Automatic, ///< A signal releases one wait, and is kept until there is one.
        Manual,    ///< A signal releases every wait until reset() is called.
    };

    /// Throws std::bad_alloc when the system has no event to give.
    explicit Event(Reset reset = Reset::Automatic);

    void set() noexcept { SetEvent(event_.get()); }
    void reset() noexcept { ResetEvent(event_.get()); }

    /// True when signalled.
    bool wait() const noexcept;
    bool waitFor(std::chrono::milliseconds timeout) const noexcept;

    /// False when `cancel` is signalled, even if this event is too.
    [[nodiscard]] bool waitUnless(const Event& cancel) const noexcept;

    enum class Wake { Signalled, Cancelled, TimedOut };

    /// As waitUnless(), but gives up after `timeout`.
    [[nodiscard]] Wake waitUnless(const Event& cancel, std::chrono::milliseconds timeout) const noexcept;

    bool isSet() const noexcept { return waitFor({}); }

    HANDLE handle() const noexcept { return event_.get(); }

private:
    UniqueHandle event_;
};
