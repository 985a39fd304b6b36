#include "catalogue/product/ExtractDirectory.h"

#include "catalogue/product/ApplicationManager.h"
#include "core/Exceptions.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TempFiles.h"
#include "platform/product/FeatureFlags.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"TaskManager"};

/// On the product's drive, so that files can be moved into place rather than copied. The run's note learns of each
/// folder before it is made, so that a run that ends at any moment leaves none unknown.
std::optional<PrivateFolder> makeWorkFolderFor(const ApplicationManager& product)
{
    std::wstring attempted;
    const WorkFolderNaming naming{
        .beforeMaking =
            [&](const std::wstring& folder) {
                attempted = folder;
                product.noteWorkFolder(folder);
            },
        .notMade = [&](const std::wstring& folder) { product.forgetWorkFolder(folder); },
    };

    const std::wstring installDir = product.getExpandedProperty(L"INSTALLDIR");
    if (const auto root = findRootPath(installDir); root && !keepsAccessLists(*root)) {
        kLog.warn(L"The drive of %s keeps no access lists, applying fallback to temp location", installDir);
    } else if (root) {
        attempted = appendPath(*root, L"zervaTemp");
        // Held while the work folder is made in it, so that nothing else can take its place meanwhile.
        const std::optional<PrivateFolder> driveTemp = openDriveTempFolder(installDir);
        if (std::optional<PrivateFolder> folder = driveTemp ? makeWorkFolder(driveTemp->path(), naming) : std::nullopt)
            return folder;
        kLog.warn(L"Failed to create extract directory %s, applying fallback to temp location", attempted);
    }
    return makeWorkFolderInTemp(naming);
}

/// A drive that keeps no access lists has none to give: what it shows lets everybody do anything.
bool hasAccessListToGive(const std::wstring& installDir)
{
    const std::optional<std::wstring> root = findRootPath(installDir);
    return !root || keepsAccessLists(*root);
}

} // namespace

std::optional<std::wstring> makeExtractDirectory(const PackageInfo& package)
{
    const std::optional<PrivateFolder> folder = makeWorkFolderFor(package.product());
    if (!folder) {
        kLog.error(L"Failed to create a work folder. Error: %d", GetLastError());
        return std::nullopt;
    }

    // A file that is moved into place keeps the permissions that it inherited here.
    kLog.debug(L"%s is set as enabled, file permissions will be fixed",
               FeatureId(L"yova.krq.v1.apps.JVFreshInstallPermissionFix").text());
    const std::wstring& installDir = package.parent().installDir();
    if (hasAccessListToGive(installDir) && !FileUtils::CopySecurityDescriptor(installDir, *folder))
        kLog.warn(L"Failed to set permissions of destination: %s from source: %s", folder->path(), installDir);
    return folder->path();
}

std::wstring getExtractDirectory(const PackageInfo& package)
{
    std::optional<std::wstring> folder = makeExtractDirectory(package);
    if (!folder)
        throw JV::CException(Status::ExtractionFailed);
    return std::move(*folder);
}

void deleteWorkFolder(const std::wstring& folder)
{
    if (!folder.empty() && FileUtils::IsDirectory(folder) && FileUtils::DeleteScratchFolder(folder))
        removeDriveTempFolderAbove(folder);
}
