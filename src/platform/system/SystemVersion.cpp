#include "platform/system/SystemVersion.h"

#include "core/Settings.h"
#include "core/log/LogChannel.h"
#include "core/text/StringUtils.h"
#include "platform/system/OSUtils.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoHelperUtils"};

} // namespace

WindowsVersion FelkoHelperUtils::getOSVersion()
{
    OSVERSIONINFOEXW version{.dwOSVersionInfoSize = sizeof version};
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
        kLog.error(L"Unable to determine OS version info. GetLastError() = %ld", GetLastError());
        return {};
    }
    return {version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber};
}

std::wstring buildUserAgent()
{
    const OSVersion version = OSUtils::GetCurrentOSVersion();
    return StringUtils::FormatString(L"Quarrendel/%s/Win-%u.%u", Settings::kLibraryVersion, version.major,
                                     version.minor);
}
