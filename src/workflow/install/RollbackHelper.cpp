#include "workflow/install/RollbackHelper.h"

#include "core/Exceptions.h"
#include "core/ScopeExit.h"
#include "core/text/StringUtils.h"
#include "db/FelkoDBHelper.h"
#include "workflow/install/CommandSteps.h"
#include "workflow/install/StoredManifests.h"

#include <algorithm>
#include <functional>
#include <optional>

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

/// A package that the update kept as it was goes back to the installed build's record in one transaction, and its
/// manifest back to that build's name in step with it, so that at no moment is it on neither record.
void returnToInstalledBuild(const PackageInfo& kept)
{
    const PackageInfo& installed = *kept.peer;
    UninstallManifestMove move(kept.uninstallManifest.path, installed.uninstallManifest.path, kLog);
    FelkoDBHelper db(LumOpenMode::Write);
    ScopeExit takeBack([&db] { db.rollback(); });
    kept.deleteFromDatabase(db);
    installed.writeToDatabase(db);
    db.commit();
    takeBack.dismiss();
    move.complete();

    if (!kept.getTovuCoexistenceCode().empty())
        kept.cleanupTovuPayload();
}

/// Once the ROLLBACK tasks are done: tries again for a kept package that its task could not return. It stays on the new
/// build's record when that fails too.
void returnKeptPackages(const ProductInfo& installed)
{
    const std::vector<PackageId> recorded = FelkoDBHelper(LumOpenMode::Read).getInstalledPackageList(idOf(installed));
    for (const auto& package : installed.packages) {
        const bool wasKept = package->peer && package->peer->peer;
        if (wasKept && std::ranges::count(recorded, package->id()) == 0)
            returnToInstalledBuild(*package->peer);
    }
}

/// Throws when the list cannot be read: taken for empty, it would let the rows that name the packages' folder go.
bool keepsPackagesOnRecord(const ProductInfo& build, FelkoDBHelper& db)
{
    const bool keeps = !db.getInstalledPackageList(idOf(build)).empty();
    db.throwIfFailed();
    return keeps;
}

/// Every package that was recorded also named the run's install folder, under the new build. That row stays while a
/// package is left on the new build's record, so that an uninstall of the installed build finds it in its folder.
void restoreInstallFolderRow(const ProductInfo& installed, const ProductInfo& abandoned, FelkoDBHelper& db)
{
    // The rows under a base version also say which build is the installed one.
    const bool hasOwnRows =
        abandoned.getTirskVersion() != abandoned.getBaseVersion() &&
        db.getProductInstallStatus(idOf(abandoned), InstallFolderCheck::Skipped) == ProductStatus::Missing;
    db.throwIfFailed();
    if (hasOwnRows && !keepsPackagesOnRecord(abandoned, db))
        db.deleteProductRecords(idOf(abandoned));
    db.setProductInstallDir(idOf(installed), installed.installDir());
}

/// Their tasks delete their rows, but a database that was locked then leaves the rows to this: they would name files
/// that are gone.
void forgetUndonePackages(const ApplicationManager& product, FelkoDBHelper& db)
{
    for (const PackageInfo* package : product.rollbackPackages()) {
        if (!package->peer)
            package->deleteFromDatabase(db);
    }
}

/// A product that the run brought for the first time: the rows that its packages made for it go with them, unless an
/// earlier attempt left packages of its own on record.
void forgetNewProduct(const ProductInfo& abandoned, FelkoDBHelper& db)
{
    if (!keepsPackagesOnRecord(abandoned, db))
        db.deleteProductRecords(idOf(abandoned));
}

std::wstring failureText(const ApplicationManager& product, const JV::CException& failure)
{
    return StringUtils::FormatString(L"Rollback failed for %s: its records could not be restored (%d, %s)",
                                     product.sapCode(), failure.code(), failure.message());
}

} // namespace

void run(RunningTask& task)
{
    const PackageInfo& package = task.package();
    try {
        if (package.peer) {
            returnToInstalledBuild(package);
        } else {
            removeFiles(task);
            deletePackageRecords(package);
        }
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

    // Each step brings back what the other cannot, so neither is given up for the other's failure.
    std::optional<JV::CException> failure;
    const auto attempt = [&failure](const std::function<void()>& step) {
        try {
            step();
        } catch (const JV::CException& caught) {
            failure = caught;
        }
    };
    if (installed)
        attempt([installed] { returnKeptPackages(*installed); });
    attempt([&] {
        FelkoDBHelper db(LumOpenMode::Write);
        forgetUndonePackages(product, db);
        if (installed)
            restoreInstallFolderRow(*installed, *abandoned, db);
        else
            forgetNewProduct(*abandoned, db);
        db.commit();
    });
    if (!failure)
        return {};
    return failureText(product, *failure);
}

std::wstring forgetUnclaimedProduct(const ApplicationManager& product)
{
    const ProductInfo* abandoned = product.productInfo();
    if (!abandoned)
        return {};
    try {
        FelkoDBHelper db(LumOpenMode::Write);
        ScopeExit takeBack([&db] { db.rollback(); });
        const std::optional<bool> isRecorded = db.isRecorded(idOf(*abandoned));
        db.throwIfFailed();
        if (isRecorded != false) {
            kLog.warn(L"%s was put on record while its undo ran: its records stay", product.sapCode());
            return {};
        }
        forgetUndonePackages(product, db);
        forgetNewProduct(*abandoned, db);
        db.commit();
        takeBack.dismiss();
        return {};
    } catch (const JV::CException& failure) {
        return failureText(product, failure);
    }
}

} // namespace RollbackHelper
