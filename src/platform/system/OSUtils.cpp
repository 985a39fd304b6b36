#include "platform/system/OSUtils.h"

#include "core/NativeLibrary.h"
#include "core/log/LogChannel.h"
#include "core/text/StringUtils.h"

namespace OSUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"OSUtils"};

template <typename Function>
Function* findInKernel32(const char* name)
{
    return findExport<Function>(GetModuleHandleW(L"kernel32"), name);
}

OSArchitecture architectureOf(USHORT machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_AMD64:
        return OSArchitecture::X64;
    case IMAGE_FILE_MACHINE_ARM64:
        return OSArchitecture::Arm64;
    default:
        return OSArchitecture::Unknown;
    }
}

/// Raises one field until the system falls short of it. The field stays 0 when the system never does.
void probe(OSVersion& version, std::uint32_t OSVersion::*field, std::uint32_t first, std::uint32_t last)
{
    OSVersion candidate = version;
    for (candidate.*field = first; candidate.*field <= last; ++(candidate.*field)) {
        if (!isWindowsVersionOrGreater(candidate)) {
            version.*field = candidate.*field - 1;
            return;
        }
    }
}

} // namespace

std::optional<OSDetails> _GetOSDetails()
{
    const auto isWow64Process2 = findInKernel32<BOOL(HANDLE, USHORT*, USHORT*)>("IsWow64Process2");
    if (!isWow64Process2) {
        kLog.error(L"Inside _GetOSDetails. Failed to find IsWow64Process2");
        return _GetOSDetailsDeprecated();
    }

    USHORT processMachine = 0;
    USHORT nativeMachine = 0;
    if (!isWow64Process2(GetCurrentProcess(), &processMachine, &nativeMachine)) {
        kLog.error(L"Inside _GetOSDetails. IsWow64Process2 failed with %d", GetLastError());
        return _GetOSDetailsDeprecated();
    }
    return OSDetails{.architecture = architectureOf(nativeMachine)};
}

std::optional<OSDetails> _GetOSDetailsDeprecated()
{
    const auto isWow64Process = findInKernel32<BOOL(HANDLE, BOOL*)>("IsWow64Process");
    if (!isWow64Process) {
        kLog.error(L"Inside _GetOSDetailsDeprecated. Failed to find IsWow64Process");
        return std::nullopt;
    }

    BOOL underWow64 = FALSE;
    if (!isWow64Process(GetCurrentProcess(), &underWow64)) {
        kLog.error(L"Inside _GetOSDetailsDeprecated. IsWow64Process failed with %d", GetLastError());
        return std::nullopt;
    }
    // A system too old for IsWow64Process2 that runs this 64-bit library can only be x64.
    return OSDetails{};
}

bool IsArm64()
{
    return _GetOSDetails().value_or(OSDetails{}).architecture == OSArchitecture::Arm64;
}

bool isWindowsVersionOrGreater(const OSVersion& version)
{
    DWORD fields = 0;
    DWORDLONG conditions = 0;
    for (const DWORD field : {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR}) {
        fields |= field;
        conditions = VerSetConditionMask(conditions, field, VER_GREATER_EQUAL);
    }
    OSVERSIONINFOEXW wanted{.dwOSVersionInfoSize = sizeof wanted,
                            .dwMajorVersion = version.major,
                            .dwMinorVersion = version.minor,
                            .wServicePackMajor = static_cast<WORD>(version.servicePackMajor)};
    return VerifyVersionInfoW(&wanted, fields, conditions);
}

OSVersion GetCurrentOSVersion()
{
    OSVersion version;
    probe(version, &OSVersion::major, 4, 14);
    probe(version, &OSVersion::minor, 1, 9);
    probe(version, &OSVersion::servicePackMajor, 1, 9);
    return version;
}

std::optional<std::wstring> GetCurrentOSBuildVersion()
{
    OSVERSIONINFOEXW version{.dwOSVersionInfoSize = sizeof version};
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)))
        return std::nullopt;
    return std::to_wstring(version.dwBuildNumber);
}

std::wstring GetCurrentOSName(const OSVersion& version)
{
    static constexpr struct {
        std::uint32_t major;
        std::uint32_t minor;
        const wchar_t* name;
    } kNames[] = {
        {4, 0, L"Windows 95"}, {4, 10, L"Windows 98"}, {4, 90, L"Windows ME"},   {5, 0, L"Windows 2000"},
        {5, 1, L"Windows XP"}, {5, 2, L"Windows XP"},  {6, 0, L"Windows Vista"}, {6, 1, L"Windows 7"},
        {6, 2, L"Windows 8"},  {6, 3, L"Windows 8.1"},
    };
    for (const auto& known : kNames) {
        if (known.major == version.major && known.minor == version.minor)
            return known.name;
    }
    return version.major == 10 ? L"Windows 10" : L"UNKNOWN";
}

std::wstring GetOSVersionStringFromOSVersion(const OSVersion& version)
{
    return StringUtils::FormatString(L"%u.%u.%u", version.major, version.minor, version.servicePackMajor);
}

} // namespace OSUtils
