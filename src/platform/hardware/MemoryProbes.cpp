#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/hardware/HardwareProbes.h"
#include "platform/system/QueryText.h"

namespace {

constexpr std::uint64_t kBytesPerGiB = 1 << 30;
constexpr std::uint64_t kKilobytesPerGiB = 1 << 20;

} // namespace

std::optional<PropertyMap> MemoryUtils::GetFreeSpaceOnHD()
{
    SetLastError(ERROR_SUCCESS);
    const auto list = queryText([](wchar_t* buffer, DWORD size) { return GetLogicalDriveStringsW(size, buffer); });
    if (!list && GetLastError() != ERROR_SUCCESS) {
        kHardwareLog.error(L"In MemoryUtils::GetFreeSpaceOnHD. Got error (%d) in GetLogicalDriveStrings API",
                           GetLastError());
        return std::nullopt;
    }

    PropertyMap drives;
    for (const std::wstring& root : splitString(list.value_or(L""), std::wstring(1, L'\0'))) {
        if (root.empty())
            continue;
        ULARGE_INTEGER freeBytes{};
        if (GetDriveTypeW(root.c_str()) != DRIVE_FIXED)
            kHardwareLog.debug(L"Skipping drive %s as it is not a fixed drive", root);
        else if (GetDiskFreeSpaceExW(root.c_str(), nullptr, nullptr, &freeBytes))
            drives[root] = StringUtils::ToString(freeBytes.QuadPart / kBytesPerGiB);
        else
            kHardwareLog.error(L"In MemoryUtils::GetFreeSpaceOnHD. Got error (%d) in GetDiskFreeSpaceEx API",
                               GetLastError());
    }
    return drives;
}

std::optional<std::wstring> MemoryUtils::GetSystemDrive()
{
    const std::optional<std::wstring> windows = OSUtils::GetFolderPathForCSIDL(CSIDL_WINDOWS);
    std::optional<std::wstring> drive = windows ? FileUtils::GetParentDirectory(*windows) : std::nullopt;
    if (!drive)
        kHardwareLog.error(L"In MemoryUtils::GetSystemDrive. Unable to fetch system drive.");
    return drive;
}

std::optional<std::wstring> MemoryUtils::GetMachineRAM()
{
    ULONGLONG kilobytes = 0;
    if (!GetPhysicallyInstalledSystemMemory(&kilobytes)) {
        kHardwareLog.error(L"In MemoryUtils::GetMachineRAM. Got error (%d) in GetPhysicallyInstalledSystemMemory API",
                           GetLastError());
        return std::nullopt;
    }
    return StringUtils::ToString(kilobytes / kKilobytesPerGiB);
}
