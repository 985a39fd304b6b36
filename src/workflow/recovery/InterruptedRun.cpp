#include "workflow/recovery/InterruptedRun.h"

#include "catalogue/product/ExtractDirectory.h"
#include "core/Exceptions.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/FileUtils.h"
#include "workflow/install/RollbackHelper.h"
#include "workflow/install/StoredManifests.h"
#include "workflow/recovery/RollbackSteps.h"

#include <algorithm>

InterruptedRun::InterruptedRun(RunNote& note, ClientMode clientMode)
    : note_(note), clientMode_(clientMode), progress_(L"", state_, {}), processor_(state_, progress_)
{
}

std::vector<ProductId> InterruptedRun::finish()
{
    deletePartialManifests();
    std::vector<ProductId> left;
    if (note_.operation() == WorkflowType::Uninstall) {
        kLog.info(L"An uninstall that did not end left a note: the products that it emptied go whole");
        adoptProducts(true);
        left = removeEmptiedProducts();
    } else if (!note_.products().empty()) {
        finishInstall();
    }
    deleteWorkFolders();
    note_.remove();
    return left;
}

void InterruptedRun::finishInstall()
{
    const bool isRecorded = hasRecordedItsBuilds();
    const bool rollsBack = note_.rollsBack() && !isRecorded;
    kLog.info(L"A run that did not end left a note for %s: %s", note_.products().front().build.sapCode,
              rollsBack ? L"it is rolled back" : L"what it placed and did not record is undone");

    // A rollback moves a kept package's manifest from the name that the rows use, and a copy cut short is no source.
    completeHandovers();
    if (!rollsBack)
        unclaimed_ = findUnclaimedProducts();
    adoptProducts(!rollsBack);
    if (rollsBack) {
        rollBack();
    } else {
        undoAdoptedInstalls();
        if (isRecorded) {
            deleteSupersededManifests();
            finishListings();
        }
    }
    for (const auto& product : products_)
        product->discardBackup();
}

/// But for the backup's copies: one that could not be put back may be all that is left of its files.
void InterruptedRun::deleteWorkFolders() const
{
    const std::vector<NotedBackup> backups = note_.backups();
    for (const std::wstring& folder : note_.workFolders()) {
        if (std::ranges::none_of(backups, [&](const NotedBackup& backup) { return equalsNoCase(backup.copy, folder); }))
            deleteWorkFolder(folder);
    }
}

/// As a run that ends early does itself: so that a product without packages is not taken for installed.
std::vector<ProductId> InterruptedRun::removeEmptiedProducts()
{
    std::vector<ProductId> left;
    for (const auto& product : products_) {
        const ProductInfo* installed = product->installedProductInfo();
        if (!installed || installed->getSapCode().empty())
            continue;
        if (product->isLeftWithoutPackages())
            product->commitProductInstall(CommitStage::Final);
        else
            left.push_back(installed->id());
    }
    return left;
}

/// Only the final commit records the builds, and it records those of every product together.
bool InterruptedRun::hasRecordedItsBuilds() const
{
    const std::vector<NotedProduct> products = note_.products();
    const auto recorded =
        std::ranges::find_if(products, [](const NotedProduct& product) { return isInstallType(product.type); });
    if (recorded == products.end())
        return false;

    FelkoDBHelper db(LumOpenMode::Read);
    const ProductStatus status = db.getProductInstallStatus(recorded->build, InstallFolderCheck::Skipped);
    const std::wstring buildVersion =
        db.getProductMetaInfo(recorded->build, LumProductMetaKey::BuildVersion).value_or(L"");
    db.throwIfFailed();
    return countsAsInstalled(status) && buildVersion == recorded->buildVersion;
}

void InterruptedRun::undoUnclaimedProducts()
{
    unclaimed_ = findUnclaimedProducts();
    if (unclaimed_.empty())
        return;
    kLog.info(L"The run brought %s for the first time and did not record it: it is undone", unclaimed_.front());
    for (const NotedProduct& noted : note_.products()) {
        if (isUnclaimed(noted.build.sapCode))
            adoptProduct(noted, false);
    }
    undoAdoptedInstalls();
}

/// Of an unrecorded build, the packages that are recorded were named for an uninstall by nobody but this note.
std::vector<std::wstring> InterruptedRun::findUnclaimedProducts() const
{
    std::vector<std::wstring> unclaimed;
    std::optional<FelkoDBHelper> db;
    for (const NotedProduct& product : note_.products()) {
        if (!product.isNewDependency())
            continue;
        if (!db)
            db.emplace(LumOpenMode::Read);
        const std::optional<bool> isRecorded = db->isRecorded(product.build);
        db->throwIfFailed();
        if (isRecorded == false)
            unclaimed.push_back(product.build.sapCode);
    }
    return unclaimed;
}

bool InterruptedRun::isUnclaimed(const std::wstring& sapCode) const
{
    return std::ranges::count(unclaimed_, sapCode) != 0;
}

/// The rows that the tasks could not delete, and the product's own, go after them, as after a rollback.
void InterruptedRun::undoAdoptedInstalls()
{
    RollbackSteps(products(), processor_, progress_).undoInstalls();
    processor_.stopManagers();

    std::wstring errors;
    for (const auto& product : products_) {
        if (isUnclaimed(product->sapCode()))
            errors += RollbackHelper::restoreRecords(*product);
    }
    if (!errors.empty()) {
        kLog.error(L"%s", errors);
        throw JV::CException(Status::DatabaseError);
    }
}

void InterruptedRun::adoptProducts(bool unrecordedOnly)
{
    for (const NotedProduct& noted : note_.products())
        adoptProduct(noted, unrecordedOnly && !isUnclaimed(noted.build.sapCode));
}

void InterruptedRun::adoptProduct(const NotedProduct& noted, bool unrecordedOnly)
{
    auto& product =
        products_.emplace_back(std::make_unique<ApplicationManager>(ProductSetup{.clientMode = clientMode_,
                                                                                 .sapCode = noted.build.sapCode,
                                                                                 .version = noted.build.version,
                                                                                 .workflowType = noted.type,
                                                                                 .isDependency = noted.isDependency},
                                                                    progress_, state_));
    product->acquireProductLock();
    product->adoptInterruptedRun(noted, note_, unrecordedOnly);
}

ProductSet::Products InterruptedRun::products() const
{
    ProductSet::Products products;
    for (const auto& product : products_)
        products.push_back(product.get());
    return products;
}

void InterruptedRun::rollBack()
{
    RollbackSteps steps(products(), processor_, progress_);
    steps.undoInstalls();
    processor_.stopManagers();

    std::wstring errors;
    if (!steps.restoreFilesAndRecords(errors))
        kLog.error(L"The rollback of the run that ended could not put back all: %s", errors);
    if (!steps.hasRestoredRecords()) {
        for (const auto& product : products_)
            product->keepBackup();
        throw JV::CException(Status::DatabaseError);
    }
    steps.repairInstalledBuilds();
    processor_.stopManagers();
}

/// A package that the new build keeps has its uninstall manifest under both names while its rows move over. The name
/// that its rows do not use goes.
void InterruptedRun::completeHandovers() const
{
    const std::vector<NotedProduct> noted = note_.products();
    FelkoDBHelper db(LumOpenMode::Read);
    for (const NotedPackage& package : note_.packages()) {
        const auto product =
            std::ranges::find(noted, package.sapCode, [](const auto& each) { return each.build.sapCode; });
        if (!package.kept || package.uninstallManifests.empty() || product == noted.end())
            continue;

        const PackageId id{package.properties.at(L"PackageName"), package.properties.at(L"PackageVersion")};
        const bool isMoved = std::ranges::count(db.getInstalledPackageList(product->build), id) != 0;
        db.throwIfFailed();
        const std::wstring& newName = package.uninstallManifests.back().path;
        const std::wstring& oldName = package.kept->uninstallManifest.path;
        if (!equalsNoCase(newName, oldName) && FileUtils::PathExists(isMoved ? newName : oldName))
            FileUtils::DeleteFileAtPath(isMoved ? oldName : newName, true);
    }
}

/// The list of installed programs changes after the records do: the new build goes on it, the replaced one off.
void InterruptedRun::finishListings() const
{
    FelkoDBHelper db(LumOpenMode::Read);
    for (const NotedProduct& product : note_.products()) {
        // A soft dependency that failed was not recorded with the others, and is not listed.
        const bool isRecorded = product.listing && db.isRecorded(product.build) == true;
        db.throwIfFailed();
        if (!isRecorded)
            continue;
        const std::wstring key = arpKeyName(product.build.sapCode, product.build.version, product.build.platform);
        if (!saveArpEntry(key) && writeArpEntry(key, product.listing->entry))
            setArpEstimatedSize(key, product.listing->size);

        const ProductId& replaced = product.replaced;
        const std::wstring replacedKey = arpKeyName(replaced.sapCode, replaced.version, replaced.platform);
        const bool isGone = db.getProductInstallStatus(replaced, InstallFolderCheck::Skipped) == ProductStatus::Missing;
        db.throwIfFailed();
        if (!replaced.sapCode.empty() && replacedKey != key && isGone)
            deleteArpEntry(replacedKey);
    }
}

/// What the commit would have deleted after it, but for the manifests that the new builds have taken over.
void InterruptedRun::deleteSupersededManifests() const
{
    FelkoDBHelper db(LumOpenMode::Read);
    for (const NotedProduct& product : note_.products()) {
        std::vector<std::wstring> inUse;
        for (const PackageId& package : db.getInstalledPackageList(product.build)) {
            for (const LumPackageMetaKey key : {LumPackageMetaKey::UninstallLumX, LumPackageMetaKey::RepairLumX})
                inUse.push_back(db.getPackageMetaInfo(product.build, package, key));
        }
        db.throwIfFailed();
        for (const std::wstring& path : product.supersededManifests) {
            if (std::ranges::none_of(inUse, [&](const std::wstring& used) { return equalsNoCase(used, path); }))
                FileUtils::DeleteFileAtPath(path, true);
        }
    }
}
