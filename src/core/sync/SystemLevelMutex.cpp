#include "core/sync/SystemLevelMutex.h"

#include "core/sync/Clock.h"

namespace YovaUtils {
namespace {

constexpr auto kAccessDeniedPause = 50ms;

UniqueHandle createOwnedMutex(const std::wstring& name)
{
    SetLastError(ERROR_SUCCESS);
    return UniqueHandle(CreateMutexW(nullptr, TRUE, name.c_str()));
}

} // namespace

bool SystemLevelMutex::tryLock()
{
    UniqueHandle mutex = createOwnedMutex(name_);
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
        return false;
    owned_ = std::move(mutex);
    return true;
}

void SystemLevelMutex::unlock() noexcept
{
    const LastErrorGuard keepLastError;
    if (owned_)
        ReleaseMutex(owned_.get());
    owned_.reset();
}

bool SystemLevelMutex::isLockedElsewhere()
{
    if (!tryLock())
        return true;
    unlock();
    return false;
}

bool SystemLevelMutex::waitUntilFree()
{
    // A holder with more rights than ours denies us even a handle, until it is gone.
    UniqueHandle mutex = createOwnedMutex(name_);
    while (!mutex && GetLastError() == ERROR_ACCESS_DENIED) {
        Clock::current().pause(kAccessDeniedPause);
        mutex = createOwnedMutex(name_);
    }
    if (!mutex)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS && WaitForSingleObject(mutex.get(), INFINITE) == WAIT_FAILED)
        return false;
    ReleaseMutex(mutex.get());
    return true;
}

} // namespace YovaUtils
