#include "workflow/install/RollbackHelper.h"

#include "core/Exceptions.h"
#include "core/text/StringUtils.h"
#include "db/FelkoDBHelper.h"
#include "workflow/install/CommandSteps.h"
#include "workflow/install/StoredManifests.h"

#include <algorithm>

namespace RollbackHelper {
namespace {

constexpr LogChannel kLog{L"Felko", L"RollbackHelper"};

void removeFiles(RunningTask& task)
{
    const PackageInfo& package = task.package();
    kLog.debug(L"Populating rollback data for package='%s' and version='%s'", package.getPackageName(),
               package.getPackageVersion());
    undoInstall(task, kLog);
}

ProductId idOf(const ProductInfo& build)
{
    return {build.getSapCode(), build.getTirskVersion(), build.getProductPlatform()};
}

/// The packages that the update left as they were had their rows moved to the new build.
void restorePackageRows(const ProductInfo& installed, FelkoDBHelper& db)
{
    const std::vector<PackageId> recorded = db.getInstalledPackageList(idOf(installed));
    for (const auto& package : installed.packages) {
        const bool wasKept = package->peer && package->peer->peer;
        if (!wasKept ||
            std::ranges::count(recorded, PackageId{package->getPackageName(), package->getPackageVersion()}))
            continue;

        // The one value that is not read back with a package.
        package->setProperty(L"IsShared", package->peer->getProperty(L"IsShared"));
        package->writeToDatabase(db);
    }
}

/// Every package that was recorded also named the run's install folder, under the new build.
void restoreInstallFolderRow(const ProductInfo& installed, const ProductInfo& abandoned, FelkoDBHelper& db)
{
    // The rows under a base version also say which build is the installed one.
    const bool hasOwnRows =
        abandoned.getTirskVersion() != abandoned.getBaseVersion() &&
        db.getProductInstallStatus(idOf(abandoned), InstallFolderCheck::Skipped) == ProductStatus::Missing;
    db.throwIfFailed();
    if (hasOwnRows)
        db.deleteProductRecords(idOf(abandoned));
    db.setProductInstallDir(idOf(installed), installed.installDir());
}

/// A product that the run brought for the first time: the rows that its packages made for it go with them, unless an
/// earlier attempt left packages of its own on record.
void forgetNewProduct(const ProductInfo& abandoned, FelkoDBHelper& db)
{
    const bool keepsPackages = !db.getInstalledPackageList(idOf(abandoned)).empty();
    db.throwIfFailed();
    if (!keepsPackages)
        db.deleteProductRecords(idOf(abandoned));
}

} // namespace

void run(RunningTask& task)
{
    const PackageInfo& package = task.package();
    try {
        if (package.peer)
            moveUninstallManifest(package.uninstallManifest.path, package.peer->uninstallManifest.path, kLog);
        if (!task.dbOnly())
            removeFiles(task);
        deletePackageRecords(package);
    } catch (...) {
        kLog.fatal(L"Error occurred in rollback of package %s. ", package.getDisplayText());
    }
    task.finish();
}

std::wstring restoreRecords(const ApplicationManager& product)
{
    const ProductInfo* installed = product.installedProductInfo();
    const ProductInfo* abandoned = product.productInfo();
    if (!abandoned)
        return {};

    try {
        FelkoDBHelper db(LumOpenMode::Write);
        if (installed) {
            restorePackageRows(*installed, db);
            restoreInstallFolderRow(*installed, *abandoned, db);
        } else {
            forgetNewProduct(*abandoned, db);
        }
        db.commit();
        return {};
    } catch (const JV::CException& failure) {
        return StringUtils::FormatString(L"Rollback failed for %s: its records could not be restored (%d, %s)",
                                         product.sapCode(), failure.code(), failure.message());
    }
}

} // namespace RollbackHelper
