#include "core/sync/AbandonableCall.h"

#include "core/ScopeExit.h"

#include <memory>
#include <new>

bool runAbandonably(std::chrono::milliseconds limit, std::function<void()> routine, const Event* stop) noexcept
try {
    // The routine's end, not the thread's: a thread leaves through the loader, which one left behind may hold.
    const auto done = std::make_shared<Event>(Event::Reset::Manual);
    const UniqueHandle thread = startAbandonableThread([done, routine = std::move(routine)] {
        const ScopeExit signal([&done] { done->set(); });
        routine();
    });
    if (!thread)
        return false;
    const HANDLE ends[] = {done->handle(), stop ? stop->handle() : nullptr};
    const DWORD count = stop ? 2 : 1;
    return WaitForMultipleObjects(count, ends, FALSE, toWaitTime(limit)) == WAIT_OBJECT_0;
} catch (const std::bad_alloc&) {
    return false;
}
