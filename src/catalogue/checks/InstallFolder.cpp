#include "catalogue/checks/InstallFolder.h"

#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "platform/fs/Paths.h"
#include "platform/fs/StandardPath.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"ApplicationManager"};

template <typename... Args>
[[noreturn]] void refuse(Status status, LogFormat<Args...> reason, const Args&... args)
{
    kLog.fatal(reason, args...);
    throw JV::CException(status);
}

void checkLongestPath(const std::wstring& folder, const std::wstring& longestRelativePath)
{
    const std::wstring longest = appendPath(removeTrailingSlash(folder), longestRelativePath);
    kLog.debug(L"Validating InstallDir.maxPath '%s'", longest);

    switch (getPathErrorType(longest)) {
    case PathErrorType::InvalidCharacter:
        refuse(Status::InstallFolderInvalid, L"Installation directory '%s' contains invalid characters", folder);
    case PathErrorType::TooLong:
        refuse(Status::InstallFolderTooLong, L"Installation directory '%s' is too long.", folder);
    case PathErrorType::NoDrive:
        refuse(Status::InstallFolderNotAbsolute, L"Installation directory '%s' is not a full path", folder);
    case PathErrorType::None:
        kLog.debug(L"Installation directory '%s' has valid characters", folder);
    }
}

} // namespace

std::wstring checkInstallFolder(const std::wstring& folder, const std::wstring& longestRelativePath)
{
    // A device prefix or a share of this machine must not hide a drive's root.
    const std::wstring standard = FileUtils::StandardPath(folder).value_or(folder);
    checkLongestPath(standard, longestRelativePath);
    if (isRootPath(removeTrailingSlash(standard)))
        refuse(Status::InstallFolderIsRoot, L"Installation in root directory '%s' is not allowed", folder);

    const auto root = findRootPath(standard);
    if (!root)
        refuse(Status::InstallFolderNotAbsolute, L"Installation directory '%s' is not a full path", folder);
    if (GetDriveTypeW(root->c_str()) != DRIVE_FIXED)
        refuse(Status::InstallFolderOnNetwork, L"Can't install to a network location");
    return *root;
}

std::uint64_t availableDiskSpace(const std::wstring& root)
{
    ULARGE_INTEGER available{};
    return GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr) ? available.QuadPart : 0;
}

JV::CException diskFullFailure(WorkflowType type, std::uint64_t required, std::uint64_t available)
{
    const bool isInstalled = type == WorkflowType::Repair || (isInstallType(type) && type != WorkflowType::Install);
    return {concat(std::to_wstring(required), L"#@#", std::to_wstring(available)),
            isInstalled ? Status::DiskFullForUpdate : Status::DiskFull};
}
