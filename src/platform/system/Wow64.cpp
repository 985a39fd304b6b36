#include "platform/system/Wow64.h"

#include "core/Exceptions.h"
#include "core/log/LogChannel.h"

#include <utility>

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoHelperUtils"};

constexpr bool kIs64BitProcess = sizeof(void*) == sizeof(std::uint64_t);

} // namespace

bool isWow64Process()
{
    BOOL underWow64 = FALSE;
    return !kIs64BitProcess && IsWow64Process(GetCurrentProcess(), &underWow64) && underWow64;
}

Wow64FsRedirection::Wow64FsRedirection(Wow64FsRedirection&& other) noexcept
    : previous_(other.previous_), off_(std::exchange(other.off_, false))
{
}

Wow64FsRedirection& Wow64FsRedirection::operator=(Wow64FsRedirection&& other) noexcept
{
    // Only the first switch knows the thread's original state.
    if (!off_ || !other.off_) {
        std::swap(previous_, other.previous_);
        std::swap(off_, other.off_);
    }
    return *this;
}

Wow64FsRedirection::~Wow64FsRedirection()
{
    const LastErrorGuard keepLastError;
    if (off_)
        Wow64RevertWow64FsRedirection(previous_);
}

Wow64FsRedirection Wow64FsRedirection::tryDisable() noexcept
{
    Wow64FsRedirection redirection;
    redirection.off_ = !kIs64BitProcess && Wow64DisableWow64FsRedirection(&redirection.previous_);
    return redirection;
}

Wow64FsRedirection FelkoHelperUtils::disableWow64FsRedirection()
{
    Wow64FsRedirection redirection = Wow64FsRedirection::tryDisable();
    if (!kIs64BitProcess && !redirection.isOff()) {
        kLog.error(L"Failed to disable wow64 reflection, incorrect product platform selected for this machine");
        throw JV::CException(Status::WrongPlatform);
    }
    return redirection;
}
