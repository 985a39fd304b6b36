#include "catalogue/product/ExtractDirectory.h"

#include "catalogue/product/ApplicationManager.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TempFiles.h"
#include "platform/product/FeatureFlags.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"TaskManager"};

/// A new temporary name stays free until its folder is made, so two threads could be given the same.
NamedLock namingLock{L"ExtractDirectory"};

/// The run's note learns of each folder before it is made, so that a run that ends at any moment leaves none unknown.
std::wstring makeWorkFolder(const ApplicationManager& product)
{
    const NamedLockGuard guard(namingLock);
    if (const auto root = findRootPath(product.getExpandedProperty(L"INSTALLDIR"))) {
        const std::wstring driveTemp = appendPath(*root, L"zervaTemp");
        if (FileUtils::CreateDirectoryAtPath(driveTemp))
            SetFileAttributesW(driveTemp.c_str(), FILE_ATTRIBUTE_HIDDEN);

        std::wstring folder = FelkoHelperUtils::getTempFilePath(driveTemp);
        product.noteWorkFolder(folder);
        if (FileUtils::CreateDirectoryAtPath(folder))
            return folder;
        kLog.warn(L"Failed to create extract directory %s, applying fallback to temp location", folder);
    }

    std::wstring folder = FelkoHelperUtils::getTempFilePath();
    product.noteWorkFolder(folder);
    FileUtils::CreateDirectoryAtPath(folder);
    return folder;
}

} // namespace

std::wstring getExtractDirectory(const PackageInfo& package)
{
    std::wstring folder = makeWorkFolder(package.product());

    // A file that is moved into place keeps the permissions that it inherited here.
    kLog.debug(L"%s is set as enabled, file permissions will be fixed",
               FeatureId(L"yova.krq.v1.apps.JVFreshInstallPermissionFix").text());
    const std::wstring& installDir = package.parent().installDir();
    if (!FileUtils::CopySecurityDescriptor(installDir, folder))
        kLog.warn(L"Failed to set permissions of destination: %s from source: %s", folder, installDir);
    return folder;
}

void deleteWorkFolder(const std::wstring& folder)
{
    if (!folder.empty() && FileUtils::IsDirectory(folder))
        FileUtils::DeleteScratchFolder(folder);
}
