#include "core/sync/Thread.h"

#include "core/log/LogChannel.h"
#include "core/sync/Event.h"

#include <memory>
#include <new>

namespace {

constexpr LogChannel kLog{L"Felko", L"JVUtils"};

struct ThreadStart {
    std::function<void()> routine;
    UniqueModule library;
};

/// Gives the thread's reference on this library, if it has one, once all else is destroyed.
HMODULE run(std::unique_ptr<ThreadStart> start) noexcept
{
    try {
        start->routine();
    } catch (...) {
        kLog.fatal(L"An unexpected exception ended thread %d", GetCurrentThreadId());
    }
    return start->library.release();
}

DWORD WINAPI threadMain(void* start)
{
    const HMODULE library = run(std::unique_ptr<ThreadStart>(static_cast<ThreadStart*>(start)));
    if (library)
        FreeLibraryAndExitThread(library, 0);
    return 0;
}

UniqueHandle createThread(std::function<void()> routine, UniqueModule library) noexcept
{
    if (!routine)
        return {};
    std::unique_ptr<ThreadStart> start(new (std::nothrow) ThreadStart{std::move(routine), std::move(library)});
    UniqueHandle thread(start ? CreateThread(nullptr, 0, threadMain, start.get(), 0, nullptr) : nullptr);
    if (thread)
        std::ignore = start.release();
    return thread;
}

} // namespace

Thread& Thread::operator=(Thread&& other) noexcept
{
    join();
    handle_ = std::move(other.handle_);
    return *this;
}

bool Thread::isCurrent() const noexcept
{
    return handle_ && GetThreadId(handle_.get()) == GetCurrentThreadId();
}

bool Thread::waitFor(std::chrono::milliseconds timeout) const noexcept
{
    return !handle_ || WaitForSingleObject(handle_.get(), toWaitTime(timeout)) == WAIT_OBJECT_0;
}

void Thread::join() noexcept
{
    if (!handle_ || isCurrent())
        return;
    WaitForSingleObject(handle_.get(), INFINITE);
    handle_.reset();
}

Thread startThread(std::function<void()> routine) noexcept
{
    Thread thread;
    thread.handle_ = createThread(std::move(routine), {});
    return thread;
}

UniqueHandle startAbandonableThread(std::function<void()> routine) noexcept
{
    UniqueModule library;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&threadMain),
                            library.put()))
        return {};
    return createThread(std::move(routine), std::move(library));
}
