/*
 * Records the outcome of a run in the product database, then brings the list of installed
 * programs, the stored manifests and the reference files into line with it. An uninstall first
 * loses its list entry, then the records of all products change in one transaction, and
 * completeCommit does the work that no rollback can undo. The commit stage matters throughout:
 * stored manifests are deleted and the module record is written anew only at the final one.
 * removedArpEntry_ keeps a deleted list entry so that relistRemovedBuild can put it back.
 */
#include "catalogue/product/ApplicationManager.h"

#include "catalogue/coexistence/ReferenceFiles.h"
#include "core/ScopeExit.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TempFiles.h"
#include "platform/product/ArpEntry.h"

#include <algorithm>

namespace {

// Callers go on to dereference installedProductInfo_ for these two types;
// checkPreviousInstallation loads it for both.
bool removesInstalledBuild(WorkflowType type)
{
    return type == WorkflowType::Update || type == WorkflowType::Uninstall;
}

// Runs the writes as one unit. If a write or the commit itself throws, undo rolls back while the
// scope unwinds; it is dismissed only once the commit has returned.
template <typename Writes>
void writeAllOrNothing(FelkoDBHelper& db, Writes writes)
{
    ScopeExit undo([&] { db.rollback(); });
    writes();
    db.commit();
    undo.dismiss();
}

/// A new package can have been given the very file name of an old one's manifest.
void deleteStoredManifest(const std::wstring& path, const std::vector<PackageInfo*>& newPackages)
{
    // Both manifests of each new package count, and case is ignored as Windows does for file
    // names: an old C:\M\a.xml is kept when a new package stores c:\m\A.XML.
    const bool isInUse = std::ranges::any_of(newPackages, [&](const PackageInfo* package) {
        return equalsNoCase(package->uninstallManifest.path, path) || equalsNoCase(package->repairManifest.path, path);
    });
    if (!path.empty() && !isInUse)
        FileUtils::DeleteFileAtPath(path, true);
}

ArpEntry arpEntryOf(const ApplicationManager& product)
{
    const ProductInfo& info = *product.productInfo();
    // One snapshot serves the whole entry, so the version, the folder and the expanded display
    // values all come from the same state of the properties.
    const JVProperty properties = product.copyProperties();
    const std::wstring& displayName = info.getProperty(L"EsdDisplayName");

    ArpEntry entry{
        .tirskVersion = properties.getProperty(L"TirskVersion"),
        .installLocation = properties.getProperty(L"INSTALLDIR"),
        .sapCode = product.sapCode(),
        .requestedVersion = product.requestedVersion(),
        .platform = product.getPlatform(),
        .isNonVyProduct = product.getIsNonVyProduct(),
        .productName = displayName.empty() ? info.getProductName() : displayName,
        .clientMode = product.clientMode(),
    };
    for (const std::wstring_view name : kArpDisplayValueNames) {
        const std::wstring value = product.getLocalizedJsonValue("AddRemoveInfo." + toUTF8String(name));
        entry.displayValues.emplace(name, properties.expandString(value));
    }
    return entry;
}

/// A run that ended between recording a build and taking the entry of the one before off the list left that entry, with
/// nothing on record that would ever remove it. A build with a row of any status is on record, and keeps its entry.
void removeUnrecordedArpEntries(const std::wstring& sapCode, FelkoDBHelper& db)
{
    for (const ArpListedBuild& build : findOwnArpEntries(sapCode)) {
        if (db.isRecorded({sapCode, build.version, build.platform}) == false)
            deleteArpEntry(build.keyName);
    }
}

} // namespace

void ApplicationManager::commitProductInstall(CommitStage stage)
{
    ApplicationManager* const self = this;
    commitProductInstalls({&self, 1}, stage);
}

// alsoWrite joins the transaction after the product records, so an exception from it undoes those
// records too. List entries that were deleted beforehand lie outside the transaction;
// relistRemovedBuild is the way to get them back.
void ApplicationManager::commitProductInstalls(std::span<ApplicationManager* const> products, CommitStage stage,
                                               const std::function<void(FelkoDBHelper&)>& alsoWrite)
{
    // Were an uninstall ended between its records and its entry in the list of programs, an entry without records
    // could never be removed again; records without an entry go with the next uninstall. So the entry goes first.
    for (ApplicationManager* product : products) {
        if (product->workflowType() == WorkflowType::Uninstall) {
            const std::wstring key = product->installedProductInfo_->getProductKey();
            // The copy has to be taken before the deletion, or relistRemovedBuild would have
            // nothing to restore.
            product->removedArpEntry_ = saveArpEntry(key);
            deleteArpEntry(key);
        }
    }

    FelkoDBHelper db(LumOpenMode::Write);
    writeAllOrNothing(db, [&] {
        for (const ApplicationManager* product : products) {
            if (product->changesRecords())
                product->replaceRecords(stage, db);
        }
        if (alsoWrite)
            alsoWrite(db);
    });

    // What follows cannot be taken back, so it waits until the records of every product are safe.
    for (ApplicationManager* product : products) {
        product->completeCommit(stage, db);
        // With the path cleared, a later discardMadeInstallFolder does nothing, because the folder
        // now belongs to a committed product.
        product->madeInstallFolder_.clear();
    }
}

// Restores the saved entry only while the build is still on record, as after a rolled back
// uninstall. The copy is dropped either way, so a second call has no effect.
void ApplicationManager::relistRemovedBuild()
{
    if (!removedArpEntry_)
        return;

    const ProductId installed = installedProductInfo_->getSapCode().empty() ? id() : installedProductInfo_->id();
    FelkoDBHelper db(LumOpenMode::Read);
    const ProductStatus status = db.getProductInstallStatus(installed, InstallFolderCheck::Skipped);
    if (status != ProductStatus::Missing)
        restoreArpEntry(*removedArpEntry_);
    removedArpEntry_.reset();
}

bool ApplicationManager::changesRecords() const noexcept
{
    return removesInstalledBuild(workflowType()) || isInstallType(workflowType());
}

// Removal goes before listing: if the old and new builds share a product key, the opposite order
// would delete the entry just written. The sweep for unrecorded entries follows once both are
// settled.
void ApplicationManager::completeCommit(CommitStage stage, FelkoDBHelper& db) const
{
    if (removesInstalledBuild(workflowType()))
        removeTracesOfInstalledBuild(stage, db);
    if (isInstallType(workflowType()))
        listAsInstalledProgram();
    if (changesRecords())
        removeUnrecordedArpEntries(sapCode(), db);

    // Tells running programs that the set of fonts has changed. Posting does not wait for their
    // windows to answer.
    if (fontsChanged_)
        PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    removeDriveTempFolder(removeTrailingSlash(getProperty(L"INSTALLDIR")));
}

// Meant to run inside the transaction of commitProductInstalls. Old rows go before new ones are
// written, so the new rows survive even if both builds have the same id.
void ApplicationManager::replaceRecords(CommitStage stage, FelkoDBHelper& db) const
{
    std::optional<std::wstring> installedModules;
    if (removesInstalledBuild(workflowType())) {
        // In an update the installed version can differ from the requested one, so id() would name
        // the wrong rows. It stands in only when the installed info carries no code.
        const ProductId installed = installedProductInfo_->getSapCode().empty() ? id() : installedProductInfo_->id();
        // Has to be read before the product records are deleted. In an early commit of an update
        // from 1.0 to 2.0, the module list is read under 1.0, its records are deleted, and the
        // same list is stored under 2.0.
        installedModules = db.getProductMetaInfoForKey(installed, kModulesMetaKey);

        for (const PackageInfo* package : uninstallPackages_)
            package->deleteFromDatabase(db);
        db.deleteProductRecords(installed);

        const std::wstring& baseVersion = installedProductInfo_->getBaseVersion();
        // An uninstall also removes the records of the base version: with 2.1 installed over base
        // 2.0, both go. An update leaves the base records alone.
        if (workflowType() == WorkflowType::Uninstall && !baseVersion.empty())
            db.deleteProductRecords({installed.sapCode, baseVersion, installed.platform});
        for (const auto& build : unrecordedBuilds_)
            db.deleteProductRecords(build->id());
    }

    if (isInstallType(workflowType())) {
        const bool isFinal = stage == CommitStage::Final;
        productInfo_->writeToDatabase(db, isFinal ? ModuleRecord::Write : ModuleRecord::LeaveAlone);
        if (!isFinal && installedModules)
            db.setProductMetaInfoForKey(productInfo_->id(), kModulesMetaKey, *installedModules);
    }
}

void ApplicationManager::removeTracesOfInstalledBuild(CommitStage stage, FelkoDBHelper& db) const
{
    for (const PackageInfo* package : uninstallPackages_) {
        if (!package->getTovuCoexistenceCode().empty())
            package->cleanupTovuPayload();

        // Until the end of the run, the package's uninstall may still be waiting for its turn.
        if (stage == CommitStage::Final) {
            deleteStoredManifest(package->uninstallManifest.path, installPackages_);
            deleteStoredManifest(package->repairManifest.path, installPackages_);
        }
    }
    deleteArpEntry(installedProductInfo_->getProductKey());
    removeReferenceFiles(db);
}

void ApplicationManager::listAsInstalledProgram() const
{
    const std::wstring key = productInfo_->getProductKey();
    writeArpEntry(key, arpEntryOf(*this));
    setArpEstimatedSize(key, installedSize());
    if (getIsNonVyProduct())
        createReferenceFiles();
}

std::uint64_t ApplicationManager::installedSize() const
{
    std::uint64_t size = 0;
    for (const PackageInfo* package : installPackages_)
        size += package->extractSize();
    return size;
}

// The test for productInfo_ must come first, since arpEntryOf dereferences it. Workflows that
// install nothing have no listing to note.
std::optional<NotedListing> ApplicationManager::notedListing() const
{
    if (!productInfo_ || !isInstallType(workflowType()))
        return std::nullopt;
    return NotedListing{arpEntryOf(*this), installedSize()};
}

bool ApplicationManager::isLeftWithoutPackages() const
{
    const ProductInfo* installed = installedProductInfo();
    if (!installed || workflowType() != WorkflowType::Uninstall || !forgetsPackagesAtOnce() || isSoftFailed())
        return false;
    FelkoDBHelper db(LumOpenMode::Read, OpenRetry::None);
    // The list is fetched before the status is looked at, so the status covers this query as well.
    // A failed read gives false, which keeps an unreadable database from passing for one without
    // packages.
    const std::vector<InstalledPackageEntry> packages = db.getInstalledPackageList(installed->id());
    return !isFailure(db.status()) && packages.empty();
}

// Even with no package to run, the records may have to change. The two additions are tested first,
// so they get only this narrow update of modules and languages, never the full replacement of
// records.
void ApplicationManager::handleNoPackageToProcess()
{
    kLog.warn(L"There is no package to proccess");

    const WorkflowType type = workflowType();
    if (type == WorkflowType::AddLanguage || type == WorkflowType::AddModules) {
        FelkoDBHelper db(LumOpenMode::Write);
        writeAllOrNothing(db, [&] {
            db.setProductMetaInfoForKey(productInfo_->id(), kModulesMetaKey, joinStrings(selectedModuleIds(), L","));
            db.setProductMetaInfo(installedProductInfo_->id(), LumProductMetaKey::InstallLang,
                                  getProperty(L"installLanguage"));
        });
    } else if (isInstallType(type) || type == WorkflowType::Uninstall) {
        commitProductInstall(CommitStage::Early);
    }
}
