// A library whose start routine opens a display context, as libraries that the management service loads do. A start
// routine runs under the loader's lock, and the process's first use of the display waits for that lock: so a thread
// that has begun that first use when this one asks for a context waits for this one, which waits for it.
//
// It asks only once two other threads wait for the loader, for the thread that it is meant to catch to have begun.

#include "support/LibraryLoads.h"
#include "support/Waiting.h"

#include <winternl.h>

namespace {

constexpr LONG kWaitersToCatch = 2;

/// The loader's lock, whose place in the process's environment block is fixed on 64-bit Windows.
RTL_CRITICAL_SECTION& loaderLock()
{
    constexpr std::size_t kLoaderLockOffset = 0x110;
    auto* const environment = reinterpret_cast<char*>(NtCurrentTeb()->ProcessEnvironmentBlock);
    return **reinterpret_cast<RTL_CRITICAL_SECTION**>(environment + kLoaderLockOffset);
}

/// On the thread that holds the lock: each entry counts once, and each thread that waits for it once more.
LONG threadsWaitingForTheLoader()
{
    const RTL_CRITICAL_SECTION& lock = loaderLock();
    return InterlockedCompareExchange(const_cast<LONG*>(&lock.LockCount), 0, 0) + 1 - lock.RecursionCount;
}

void waitForTheThreadsToCatch()
{
    const DWORD deadline = GetTickCount() + toWaitTime(test::kPatience);
    while (threadsWaitingForTheLoader() < kWaitersToCatch && static_cast<LONG>(deadline - GetTickCount()) > 0)
        Sleep(5);
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    const HANDLE begun = OpenEventW(EVENT_MODIFY_STATE, FALSE, test::DisplayLoad::kBegun);
    const HANDLE ended = OpenEventW(EVENT_MODIFY_STATE, FALSE, test::DisplayLoad::kEnded);
    if (begun)
        SetEvent(begun);
    waitForTheThreadsToCatch();
    if (const HDC screen = GetDC(nullptr))
        ReleaseDC(nullptr, screen);
    if (ended)
        SetEvent(ended);
    return TRUE;
}
