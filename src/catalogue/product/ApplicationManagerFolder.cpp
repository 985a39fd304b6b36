/*
 * Settles where a product is installed, from the choice of folder to its creation, and its removal
 * if the run comes to nothing. The path tokens must be registered before
 * resolveInstallDirectoryAndLanguage expands the chosen folder, which it stores in the installDir
 * property. validateInstallDirectory works from that property, so it has to run later; it checks
 * the space before it creates anything. The topmost folder it had to make is kept in
 * madeInstallFolder_ until a commit clears it or discardMadeInstallFolder uses it.
 */
#include "catalogue/product/ApplicationManager.h"

#include "catalogue/checks/InstallFolder.h"
#include "catalogue/checks/SystemRequirements.h"
#include "catalogue/selection/InstallLanguages.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/DirectoryListing.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/tokens/FolderProperties.h"

namespace {

/// A user who picks a parent folder still gets the product's own folder within it.
std::wstring withOwnFolder(const std::wstring& requested, const std::wstring& productDefault)
{
    const std::wstring folder = FileUtils::NormalizePath(requested);
    const std::wstring ownName = FileUtils::GetFileName(productDefault);
    // With a default ending in Foo, a request for D:\Apps becomes D:\Apps\Foo, while D:\Apps\Foo
    // is left as it is. A default whose last part is a token, starting with a bracket, offers no
    // usable name, so the request stands.
    if (ownName.empty() || ownName.starts_with(L'[') || ownName == FileUtils::GetFileName(folder))
        return requested;
    return FileUtils::JoinPath(folder, ownName);
}

std::uint64_t totalSize(const std::vector<PackageInfo*>& packages, std::uint64_t (PackageInfo::*size)() const)
{
    std::uint64_t total = 0;
    for (const PackageInfo* package : packages)
        total += (package->*size)();
    return total;
}

/// Empty when the folder is there already.
std::wstring findHighestMissingFolder(const std::wstring& folder)
{
    std::wstring highest;
    for (std::optional<std::wstring> path = folder; path && !FileUtils::PathExists(*path);
         path = FileUtils::GetParentDirectory(*path))
        highest = *path;
    return highest;
}

} // namespace

void ApplicationManager::setPathTokens()
{
    const FolderView view = folderViewFor(getPlatform());
    // properties_ is written directly here rather than through setProperty, so the lock has to be
    // taken by hand.
    const NamedLockGuard guard(lock_);
    registerPathTokenProperties(properties_, view);
}

void ApplicationManager::resolveInstallDirectoryAndLanguage()
{
    std::wstring requested = getProperty(L"installDir");
    if (!requested.empty()) {
        // A path that cannot be resolved is used as it was given.
        requested = FileUtils::ResolveFinalPath(requested).value_or(requested);
        setProperty(L"installDir", tokenizePath(requested));
    }

    const std::wstring folder =
        copyProperties().expandString(FileUtils::NormalizePath(chooseInstallDirectory(requested)));
    setProperty(L"installDir", folder);
    kLog.info(L"Final Install Directory for the workflow is %s", folder);
    if (!productInfo_)
        return;
    productInfo_->setInstallDir(folder);

    const LocaleSet& supported = productInfo_->supportedLocales;
    if (const auto languages = addFallbackLanguage(getProperty(L"installLanguage"), supported))
        setInstallLanguages(*languages);
    checkSystemRequirements(*productInfo_, state_);
    checkOsVersion(*productInfo_);
    // The property is read again because the fallback step above may have changed it. The
    // requirement checks sit between the two language steps, so they run before the list is
    // widened.
    if (const auto languages = addAllLanguages(getProperty(L"installLanguage"), supported))
        setInstallLanguages(*languages);
}

// A new install ignores any recorded folder, while uninstall and repair ignore the request, since
// they must work where the files are. The remaining workflows prefer what is on record and fall
// back to the default.
std::wstring ApplicationManager::chooseInstallDirectory(const std::wstring& requested) const
{
    switch (workflowType()) {
    case WorkflowType::Install:
        return defaultInstallDirectory(requested);
    case WorkflowType::Uninstall:
        return installedProductInfo_->installDir();
    case WorkflowType::Repair:
        return repairProductInfo_->installDir();
    case WorkflowType::Download:
    case WorkflowType::CheckForUpdate:
        return {};
    case WorkflowType::Update: {
        // Such an ARM64 build does not take over the folder of the build for another platform that it replaces.
        const bool mayMove = getPlatform() == L"winarm64" && getProperty(L"isSelfReference") == L"true";
        // An update that may move, or whose installed build has no folder, goes on to the lookup
        // for the requested id below.
        if (!mayMove && !installedProductInfo_->installDir().empty())
            return installedProductInfo_->installDir();
        break;
    }
    default:
        break;
    }

    const std::wstring recorded = FelkoDBHelper(LumOpenMode::Read).getProductInstallDir2(id());
    return recorded.empty() ? defaultInstallDirectory(requested) : recorded;
}

// A requested folder counts only for a fresh start of a product whose folder is not fixed. The
// result may still contain tokens, as when Name is Foo and there is no default:
// [ZervaProgramFiles]\Foo. The caller expands them.
std::wstring ApplicationManager::defaultInstallDirectory(const std::wstring& requested) const
{
    const bool startsAfresh =
        installedCopyMissing_ || workflowType() == WorkflowType::Install || workflowType() == WorkflowType::Reinstall;
    const bool isFixed = productInfo_->getIsUWPProduct() || productInfo_->getProperty(L"isInstallDirFixed") == L"1";

    const std::wstring& productDefault = productInfo_->installDir();
    if (startsAfresh && !isFixed && !requested.empty())
        return withOwnFolder(requested, productDefault);
    return productDefault.empty() ? L"[ZervaProgramFiles]\\" + getProperty(L"Name") : productDefault;
}

// The tenth added as margin covers the new packages but not the rollback copy. In Desktop mode,
// 1000 bytes extracted and 400 downloaded give 1400, then 1540 with the margin; an update with
// rollback over 900 old bytes needs 2440.
std::uint64_t ApplicationManager::getRequiredSize(bool rollbackEnabled) const
{
    constexpr std::uint64_t kMarginDivisor = 10;

    std::uint64_t size = totalSize(taskPackages_, &PackageInfo::extractSize);
    if (clientMode() == ClientMode::Desktop || clientMode() == ClientMode::Bootstrapper)
        size += totalSize(taskPackages_, &PackageInfo::downloadSize);
    size += size / kMarginDivisor;

    if (rollbackEnabled && workflowType() == WorkflowType::Update)
        size += totalSize(uninstallPackages_, &PackageInfo::extractSize);
    return size;
}

void ApplicationManager::validateInstallDirectory(bool rollbackEnabled, WorkingDirectory& workingDirectory)
{
    const std::wstring folder = getProperty(L"installDir");
    const std::wstring root = checkInstallFolder(folder, getExpandedProperty(L"InstallDir.maxPath"));

    const std::uint64_t required = getRequiredSize(rollbackEnabled);
    if (const std::uint64_t available = availableDiskSpace(root); available < required) {
        kLog.fatal(L"Total size required for installation is '%llu' bytes, but only '%llu' bytes are available on the "
                   L"installation directory",
                   required, available);
        throw diskFullFailure(workflowType(), required, available);
    }

    // Has to be found before the tree is created, because afterwards nothing is missing. For a
    // folder that was there already it is empty, so discardMadeInstallFolder will leave that
    // folder alone.
    const std::wstring highestMissing = findHighestMissingFolder(removeTrailingSlash(folder));
    if (createDirectoryTree(folder, FileOpFlags::RepairAccess))
        madeInstallFolder_ = highestMissing;
    workingDirectory.enter(removeTrailingSlash(folder));
}

void ApplicationManager::discardMadeInstallFolder() noexcept
try {
    // Taking the value out means that a second call finds nothing to do.
    const std::wstring highest = std::exchange(madeInstallFolder_, {});
    if (highest.empty())
        return;
    std::optional<std::wstring> folder = removeTrailingSlash(getProperty(L"installDir"));
    for (; folder && folder->size() >= highest.size(); folder = FileUtils::GetParentDirectory(*folder)) {
        const auto entries = listDirectory(*folder);
        if (!entries || !entries->empty() || !FileUtils::DeleteDirectory(*folder, {}))
            return;
    }
} catch (const std::exception&) {
    kLog.warn(L"The empty install folder could not be removed");
}
