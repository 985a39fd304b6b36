#include "core/sync/Thread.h"

#include "core/log/LogChannel.h"
#include "core/sync/Event.h"
#include "core/sync/NamedLock.h"

#include <memory>
#include <new>
#include <utility>

namespace {

constexpr LogChannel kLog{L"Felko", L"JVUtils"};

DWORD WINAPI threadMain(void* start);

/// The threads that may be left behind share one reference on this library: the first to start takes it, and the last
/// to end gives it back. Taking a reference takes the loader's lock, and a thread left behind may hold that lock for
/// good, stuck in loading a library; so while one of them runs, another starts without the loader, and the wait of
/// its caller begins at once.
class AbandonableThreads {
public:
    /// False when there is no reference to be had.
    bool enter() noexcept
    {
        const NamedLockGuard guard(lock_);
        if (running_ == 0 && !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                                 reinterpret_cast<LPCWSTR>(&threadMain), &library_))
            return false;
        ++running_;
        return true;
    }

    /// For a thread that never started.
    void cancelEntry() noexcept
    {
        HMODULE library = nullptr;
        {
            const NamedLockGuard guard(lock_);
            library = release();
        }
        if (library)
            FreeLibrary(library);
    }

    /// On the thread, as the last thing it does in this library: the reference to give back on the way out, when it is
    /// the last. The threads that ended before it have left this library by then.
    HMODULE leave() noexcept
    {
        UniqueHandle self;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), self.put(), SYNCHRONIZE, FALSE,
                        0);
        UniqueHandle previous;
        HMODULE library = nullptr;
        {
            const NamedLockGuard guard(lock_);
            previous = std::exchange(lastToLeave_, std::move(self));
            library = release();
        }
        if (previous)
            WaitForSingleObject(previous.get(), INFINITE);
        return library;
    }

private:
    HMODULE release() noexcept { return --running_ == 0 ? std::exchange(library_, nullptr) : nullptr; }

    NamedLock lock_{L"AbandonableThreads"};
    std::size_t running_ = 0;
    HMODULE library_ = nullptr;
    /// Still on its way out, maybe: the next to leave waits for it, so that they leave in turn.
    UniqueHandle lastToLeave_;
};

AbandonableThreads abandonableThreads;

struct ThreadStart {
    std::function<void()> routine;
    bool abandonable = false;
};

/// Everything of the start is destroyed before the thread leaves.
void run(std::unique_ptr<ThreadStart> start) noexcept
{
    try {
        start->routine();
    } catch (...) {
        kLog.fatal(L"An unexpected exception ended thread %d", GetCurrentThreadId());
    }
}

DWORD WINAPI threadMain(void* data)
{
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(data));
    const bool abandonable = start->abandonable;
    run(std::move(start));
    if (!abandonable)
        return 0;
    if (const HMODULE library = abandonableThreads.leave())
        FreeLibraryAndExitThread(library, 0);
    return 0;
}

UniqueHandle createThread(std::function<void()> routine, bool abandonable) noexcept
{
    if (!routine)
        return {};
    std::unique_ptr<ThreadStart> start(new (std::nothrow) ThreadStart{std::move(routine), abandonable});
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
    thread.handle_ = createThread(std::move(routine), false);
    return thread;
}

UniqueHandle startAbandonableThread(std::function<void()> routine) noexcept
{
    if (!routine || !abandonableThreads.enter())
        return {};
    UniqueHandle thread = createThread(std::move(routine), true);
    if (!thread)
        abandonableThreads.cancelEntry();
    return thread;
}
