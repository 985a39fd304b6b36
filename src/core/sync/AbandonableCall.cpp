#include "core/sync/AbandonableCall.h"

bool runAbandonably(std::chrono::milliseconds limit, std::function<void()> routine, const Event* stop) noexcept
{
    const UniqueHandle thread = startAbandonableThread(std::move(routine));
    if (!thread)
        return false;
    const HANDLE ends[] = {thread.get(), stop ? stop->handle() : nullptr};
    const DWORD count = stop ? 2 : 1;
    return WaitForMultipleObjects(count, ends, FALSE, toWaitTime(limit)) == WAIT_OBJECT_0;
}
