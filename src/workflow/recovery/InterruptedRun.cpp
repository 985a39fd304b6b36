#include "workflow/recovery/InterruptedRun.h"

#include "catalogue/product/ExtractDirectory.h"
#include "core/Exceptions.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/PrivateFolders.h"
#include "workflow/install/RollbackHelper.h"
#include "workflow/install/StoredManifests.h"
#include "workflow/recovery/RollbackSteps.h"

#include <algorithm>

InterruptedRun::InterruptedRun(RunNote& note, ClientMode clientMode, std::vector<std::wstring> heldLocks)
    : note_(note), clientMode_(clientMode), heldLocks_(std::move(heldLocks)), progress_(L"", state_, {}),
      processor_(state_, progress_)
{
}

std::vector<ProductId> InterruptedRun::finish()
{
    claimProducts(note_.products());
    deletePartialManifests(claimedProductKeys());
    std::vector<ProductId> left;
    if (note_.operation() == WorkflowType::Uninstall) {
        kLog.info(L"An uninstall that did not end left a note: the products that it emptied go whole");
        adoptProducts(true);
        left = removeEmptiedProducts();
    } else if (!note_.products().empty()) {
        finishInstall();
    }
    if (keepsWhatOthersHold())
        return left;
    deleteWorkFolders();
    note_.remove();
    return left;
}

/// Each lock is tried once, as a run tries it: one that another holds is no sooner free for waiting.
void InterruptedRun::claimProducts(std::span<const NotedProduct> products)
{
    for (const NotedProduct& noted : products) {
        const std::wstring& sapCode = noted.build.sapCode;
        if (isClaimed(sapCode) || std::ranges::count(heldElsewhere_, sapCode, &ProductId::sapCode) != 0)
            continue;
        if (std::ranges::count(heldLocks_, sapCode) == 0) {
            ProductLock& lock = *locks_.emplace_back(std::make_unique<ProductLock>());
            lock.acquire(sapCode);
            if (!lock.isHeld()) {
                locks_.pop_back();
                kLog.warn(L"Another installer holds the lock of %s: what a run that did not end left of it stays for a "
                          L"later run",
                          sapCode);
                heldElsewhere_.push_back(noted.build);
                continue;
            }
        }
        claimed_.push_back(sapCode);
    }
}

bool InterruptedRun::isClaimed(const std::wstring& sapCode) const
{
    return std::ranges::count(claimed_, sapCode) != 0;
}

std::vector<std::wstring> InterruptedRun::claimedProductKeys() const
{
    std::vector<std::wstring> keys;
    for (const NotedProduct& noted : note_.products()) {
        if (!isClaimed(noted.build.sapCode))
            continue;
        for (const ProductId* build : {&noted.build, &noted.replaced}) {
            if (!build->sapCode.empty())
                keys.push_back(arpKeyName(build->sapCode, build->version, build->platform));
        }
    }
    return keys;
}

/// The note then names just the products that others hold, and keeps the work folders: whoever holds a lock may be the
/// run that wrote it.
bool InterruptedRun::keepsWhatOthersHold()
{
    if (heldElsewhere_.empty())
        return false;
    note_.keepOnly(heldElsewhere_);
    return true;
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

/// But for the backup's copies: one that could not be put back may be all that is left of its files. A name is noted
/// before its folder is made, so a kill may leave on the note a name that turned out to be somebody else's folder.
void InterruptedRun::deleteWorkFolders() const
{
    const std::vector<NotedBackup> backups = note_.backups();
    for (const std::wstring& folder : note_.workFolders()) {
        const bool isBackup =
            std::ranges::any_of(backups, [&](const NotedBackup& backup) { return equalsNoCase(backup.copy, folder); });
        if (isBackup || !FileUtils::PathExists(folder))
            continue;
        if (!openWorkFolder(folder)) {
            kLog.warn(
                L"The work folder '%s' that a run which did not end noted is not the library's own (%d): it stays",
                folder, GetLastError());
            continue;
        }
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

bool InterruptedRun::undoUnclaimedProducts()
{
    std::vector<NotedProduct> dependencies = note_.products();
    std::erase_if(dependencies, [](const NotedProduct& product) { return !product.isNewDependency(); });
    claimProducts(dependencies);
    unclaimed_ = findUnclaimedProducts();
    if (unclaimed_.empty())
        return !keepsWhatOthersHold();
    kLog.info(L"The run brought %s for the first time and did not record it: it is undone", unclaimed_.front());
    for (const NotedProduct& noted : note_.products()) {
        if (isUnclaimed(noted.build.sapCode))
            adoptProduct(noted, false);
    }
    undoAdoptedInstalls();
    return !keepsWhatOthersHold();
}

/// Of an unrecorded build, the packages that are recorded were named for an uninstall by nobody but this note. Read
/// once the locks are held, so that an installer that held one cannot have recorded the build after the read.
std::vector<std::wstring> InterruptedRun::findUnclaimedProducts() const
{
    std::vector<std::wstring> unclaimed;
    std::optional<FelkoDBHelper> db;
    for (const NotedProduct& product : note_.products()) {
        if (!product.isNewDependency() || !isClaimed(product.build.sapCode))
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
            errors += RollbackHelper::forgetUnclaimedProduct(*product);
    }
    if (!errors.empty()) {
        kLog.error(L"%s", errors);
        throw JV::CException(Status::DatabaseError);
    }
}

void InterruptedRun::adoptProducts(bool unrecordedOnly)
{
    for (const NotedProduct& noted : note_.products()) {
        if (isClaimed(noted.build.sapCode))
            adoptProduct(noted, unrecordedOnly && !isUnclaimed(noted.build.sapCode));
    }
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
        if (!package.kept || package.uninstallManifests.empty() || product == noted.end() ||
            !isClaimed(package.sapCode))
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
        if (!isClaimed(product.build.sapCode))
            continue;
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
        if (!isClaimed(product.build.sapCode))
            continue;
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
