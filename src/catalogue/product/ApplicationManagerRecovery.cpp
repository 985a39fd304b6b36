#include "catalogue/product/ApplicationManager.h"

#include "db/FelkoDBHelper.h"
#include "platform/crypto/Digests.h"
#include "platform/fs/FileUtils.h"

#include <algorithm>

namespace {

/// The newest that is intact, or else the newest: that one's digests are then checked again, and it runs nothing.
StoredManifest newestIntact(const std::vector<StoredManifest>& manifests)
{
    const auto intact = std::ranges::find_if(manifests.rbegin(), manifests.rend(), [](const StoredManifest& manifest) {
        return FelkoHelperUtils::validateLumxData(manifest.path, manifest.sha1, manifest.sha256);
    });
    if (intact != manifests.rend())
        return *intact;
    return manifests.empty() ? StoredManifest() : manifests.back();
}

} // namespace

NotedProduct ApplicationManager::notedProduct() const
{
    const ProductInfo* installed = installedProductInfo_.get();
    const bool replaces = installed && !installed->getSapCode().empty();
    const ProductInfo* build = productInfo_ ? productInfo_.get() : installed;

    NotedProduct noted{
        .type = workflowType(),
        .build = productInfo_ ? productInfo_->id()
                 : replaces   ? installed->id()
                              : id(),
        .replaced = replaces ? installed->id() : ProductId(),
        .buildVersion = productInfo_ ? productInfo_->getProductVersion() : std::wstring(),
        .installDir = build ? build->installDir() : std::wstring(),
        .isDependency = isDependency(),
        .listing = notedListing(),
    };
    for (const PackageInfo* package : uninstallPackages_) {
        for (const StoredManifest* manifest : {&package->uninstallManifest, &package->repairManifest}) {
            if (!manifest->path.empty())
                noted.supersededManifests.push_back(manifest->path);
        }
    }
    return noted;
}

void ApplicationManager::adoptInterruptedRun(const NotedProduct& noted, const RunNote& note, bool unrecordedOnly)
{
    for (const NotedBackup& backup : note.backups()) {
        if (backup.sapCode == sapCode() && FileUtils::PathExists(backup.copy))
            backup_.adopt(backup.path, backup.copy, backup.isFile);
    }

    setProperty(L"Platform", noted.build.platform);
    FelkoDBHelper db(LumOpenMode::Read);
    if (!noted.replaced.sapCode.empty()) {
        keepUserPreferencesWhenUnattended();
        installedProductInfo_ = std::make_unique<ProductInfo>(*this);
        installedProductInfo_->readFromDatabase(noted.replaced, db);
        setProperties(installedProductInfo_->getPropertyMap());
    }
    setPathTokens();
    if (noted.type == WorkflowType::Uninstall)
        return;

    productInfo_ = std::make_unique<ProductInfo>(*this);
    productInfo_->setProperties({{L"sapCode", noted.build.sapCode},
                                 {L"TirskVersion", noted.build.version},
                                 {L"Platform", noted.build.platform},
                                 {L"ProductVersion", noted.buildVersion}});
    productInfo_->setInstallDir(noted.installDir);

    const std::vector<PackageId> recorded = db.getInstalledPackageList(productInfo_->id());
    db.throwIfFailed();
    for (const NotedPackage& package : note.packages()) {
        const PackageId id{package.properties.at(L"PackageName"), package.properties.at(L"PackageVersion")};
        const bool isRecorded = std::ranges::count(recorded, id) != 0;
        if (package.sapCode != sapCode() || (unrecordedOnly && (isRecorded || package.kept)))
            continue;
        PackageInfo& adopted = adoptNotedPackage(package);
        const NamedLockGuard guard(lock_);
        rollbackPackages_.push_back(&adopted);
    }
}

PackageInfo& ApplicationManager::adoptNotedPackage(const NotedPackage& noted)
{
    PackageInfo& package = *productInfo_->packages.emplace_back(std::make_unique<PackageInfo>(*productInfo_));
    package.setProperties(noted.properties);
    package.uninstallManifest = newestIntact(noted.uninstallManifests);
    package.repairManifest.path = noted.repairManifest;
    if (noted.kept)
        adoptKeptPackage(package, *noted.kept);
    return package;
}

/// A kept package is on record under one build or the other. When the run moved it to the new one, it goes back to the
/// installed build as it was recorded there.
void ApplicationManager::adoptKeptPackage(PackageInfo& package, const NotedRecord& kept)
{
    if (!installedProductInfo_)
        return;
    PackageInfo* installed = installedProductInfo_->findPackageByName(package.getPackageName());
    if (!installed || installed->getPackageVersion() != package.getPackageVersion()) {
        auto restored = std::make_unique<PackageInfo>(*installedProductInfo_);
        restored->setProperties(kept.properties);
        restored->uninstallManifest = kept.uninstallManifest;
        restored->repairManifest = kept.repairManifest;
        restored->targetFolders = kept.targetFolders;
        restored->uwpInfoXml = kept.uwpInfoXml;
        installed = installedProductInfo_->packages.emplace_back(std::move(restored)).get();
    }
    // The database does not say whether it is shared.
    installed->setProperty(L"IsShared", kept.properties.at(L"IsShared"));
    package.peer = installed;
    installed->peer = &package;
}
