#include "core/sync/Event.h"

#include "core/log/LogChannel.h"

#include <algorithm>
#include <new>

DWORD toWaitTime(std::chrono::milliseconds timeout) noexcept
{
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1));
}

Event::Event(Reset reset) : event_(CreateEventW(nullptr, reset == Reset::Manual, FALSE, nullptr))
{
    if (event_)
        return;
    LogChannel{L"YovaUtils", L"YovaEventsIntl"}.error(L"Failed to create Event");
    LogChannel{L"YovaUtils", L"YovaEvents"}.warn(L"Failed in CreateEvnt");
    throw std::bad_alloc();
}

bool Event::wait() const noexcept
{
    return WaitForSingleObject(event_.get(), INFINITE) == WAIT_OBJECT_0;
}

bool Event::waitFor(std::chrono::milliseconds timeout) const noexcept
{
    return WaitForSingleObject(event_.get(), toWaitTime(timeout)) == WAIT_OBJECT_0;
}

bool Event::waitUnless(const Event& cancel) const noexcept
{
    const HANDLE events[] = {cancel.handle(), handle()};
    return WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

Event::Wake Event::waitUnless(const Event& cancel, std::chrono::milliseconds timeout) const noexcept
{
    const HANDLE events[] = {cancel.handle(), handle()};
    switch (WaitForMultipleObjects(2, events, FALSE, toWaitTime(timeout))) {
    case WAIT_OBJECT_0 + 1:
        return Wake::Signalled;
    case WAIT_TIMEOUT:
        return Wake::TimedOut;
    default:
        return Wake::Cancelled;
    }
}
