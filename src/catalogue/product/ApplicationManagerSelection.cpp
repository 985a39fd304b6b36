#include "catalogue/product/ApplicationManager.h"

#include "catalogue/selection/PackageCondition.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/Paths.h"
#include "platform/product/FeatureFlags.h"

#include <algorithm>
#include <set>

namespace {

bool installTypeCovers(std::wstring_view installType, const ModuleInfo& module, bool isRequested)
{
    const std::wstring& deployment = module.getProperty(L"DeploymentType");
    const bool isDeferred = deployment == L"Deferred";
    const bool isOptional = isDeferred || deployment == L"OnDemand";

    if (installType == L"coreOnly")
        return false;
    if (installType == L"deferred" || installType == L"corePlusDeferred")
        return isDeferred;
    if (installType == L"corePlusOnDemand")
        return isOptional;
    if (installType == L"onDemand")
        return isOptional && isRequested;
    return true;
}

void sortBy(ProductInfo& info, bool (*precedes)(const PackageInfo&, const PackageInfo&))
{
    std::ranges::stable_sort(info.packages, [&](const auto& a, const auto& b) { return precedes(*a, *b); });
}

/// An earlier run that did not reach its end may have installed the package already.
bool isOnRecord(const PackageInfo& package)
{
    const ApplicationManager& product = package.product();
    if (product.workflowType() != WorkflowType::Install && product.workflowType() != WorkflowType::Update)
        return false;
    return FelkoDBHelper(LumOpenMode::Read)
               .getPackageInstallStatus(product.id(), package.id(), product.workflowType(),
                                        package.parent().installDir()) == PackageStatus::Installed;
}

/// The files of a package cannot be kept when the new build goes elsewhere.
bool movesToAnotherFolder(const PackageInfo& installed, const PackageInfo& successor)
{
    const std::wstring& folder = installed.parent().installDir();
    return !folder.empty() && pathsDiffer(folder, successor.parent().installDir());
}

} // namespace

void ApplicationManager::resolveInstallType(const std::vector<std::wstring>& requestedModules)
{
    requestedModuleList_ = requestedModules;
    if (getProperty(L"installType").empty())
        setProperty(L"installType", L"complete");

    const std::wstring installType = getProperty(L"installType");
    kLog.info(L"InstallType for product %s is %s", sapCode(), installType);
    for (const auto& module : productInfo_->modules) {
        if (installTypeCovers(installType, *module, std::ranges::count(requestedModules, module->getIdOfModule()) != 0))
            selectedModules_.push_back(module.get());
    }
}

std::vector<std::wstring> ApplicationManager::selectedModuleIds() const
{
    std::vector<std::wstring> ids;
    ids.reserve(selectedModules_.size());
    for (const ModuleInfo* module : selectedModules_)
        ids.push_back(module->getIdOfModule());
    return ids;
}

void ApplicationManager::sortPackages()
{
    if (workflowType() == WorkflowType::Uninstall) {
        kLog.info(L"Sorting packages to uninstall");
        sortBy(*installedProductInfo_, compareInstallSequenceDescending);
        for (const auto& build : unrecordedBuilds_)
            sortBy(*build, compareInstallSequenceDescending);
    } else if (workflowType() == WorkflowType::Repair) {
        kLog.info(L"Sorting packages to repair");
        sortBy(*repairProductInfo_, compareInstallSequenceDescending);
    } else {
        kLog.info(L"Sorting packages to install");
        sortBy(*productInfo_, compareInstallSequenceAscending);
    }
}

void ApplicationManager::selectPackages(TaskQueue& queue)
{
    if (isInstallType(workflowType()))
        selectPackagesForInstall(queue);
    else if (workflowType() == WorkflowType::Uninstall)
        selectPackagesForUninstall(queue);
    else if (workflowType() == WorkflowType::Repair)
        selectPackagesForRepair(queue);
    else if (workflowType() == WorkflowType::Download)
        selectPackagesForDownload(queue);
}

void ApplicationManager::selectPackagesForInstall(TaskQueue& queue)
{
    const bool isUpdate = workflowType() == WorkflowType::Update;
    const bool keepsToInstalledModules = FelkoHelperUtils::isFeatureFlagEnabled(
        getProperty(L"FeaturesData"), FeatureId::installedModuleOnlyUpdate(sapCode()));
    if (isUpdate && keepsToInstalledModules && !selectedModules_.empty()) {
        selectInstalledModules();
        setProperty(L"installType", L"deferred");
    }

    std::set<const PackageInfo*> rejected;
    for (const auto& package : productInfo_->packages) {
        const std::wstring& name = package->getPackageName();
        kLog.debug(L"checking package '%s' with version '%s'", name, package->getPackageVersion());
        if (!isPackageApplicable(*package)) {
            kLog.debug(L"package '%s' rejected as module configuration does not apply.", name);
            rejected.insert(package.get());
        } else if (!evaluatePackageCondition(*package)) {
            kLog.debug(L"package '%s' rejected as install condition failed ", name);
            rejected.insert(package.get());
        } else {
            selectForInstall(*package, queue);
        }
    }

    if (!installedProductInfo_)
        return;
    for (const auto& installed : installedProductInfo_->packages) {
        const PackageInfo* successor = productInfo_->findPackageByName(installed->getPackageName());
        const bool isDropped = !successor || (isUpdate && rejected.contains(successor));
        if (isDropped && !installed->peer)
            addOwnTask(TaskKind::Uninstall, *installed, queue);
    }
}

void ApplicationManager::selectForInstall(PackageInfo& package, TaskQueue& queue)
{
    installPackages_.push_back(&package);

    PackageInfo* replaced =
        installedProductInfo_ ? installedProductInfo_->findPackageByName(package.getPackageName()) : nullptr;
    const bool isUnchanged = replaced && replaced->getPackageVersion() == package.getPackageVersion();
    const bool onlyAdds = workflowType() == WorkflowType::AddLanguage || workflowType() == WorkflowType::AddModules;
    if (replaced ? isUnchanged && onlyAdds : isOnRecord(package))
        return;

    const bool dbOnly = isUnchanged && !installedCopyMissing_ && !movesToAnotherFolder(*replaced, package);
    if (dbOnly) {
        kLog.debug(L"Package %s selected but only DB operation required.", package.getDisplayText());
        package.peer = replaced;
        // A rollback records the installed one again, and the database does not say whether it is shared.
        replaced->setProperty(L"IsShared", package.getProperty(L"IsShared"));
    }
    if (replaced) {
        kLog.info(L"Package %s selected for install (replacing package %s)", package.getDisplayText(),
                  replaced->getDisplayText());
        replaced->peer = &package;
        if (!dbOnly)
            uninstallPackages_.push_back(replaced);
    } else {
        kLog.info(L"Package %s selected for install", package.getDisplayText());
    }

    taskPackages_.push_back(&package);
    downloadPackages_.push_back(&package);
    if (!dbOnly) {
        queue.addTask(package, {TaskKind::Download, &package});
        queue.addTask(package, {TaskKind::Extract, &package});
    }
    if (replaced)
        queue.addTask(package, {TaskKind::Uninstall, replaced, dbOnly});
    queue.addTask(package, {TaskKind::Install, &package, dbOnly});
}

void ApplicationManager::selectInstalledModules()
{
    // The build that is replaced may be one for another platform.
    FelkoDBHelper db(LumOpenMode::Read);
    ProductId installed{sapCode(), getBaseVersion(), installedProductInfo_->getProductPlatform()};
    installed.version =
        db.getProductMetaInfo(installed, LumProductMetaKey::LatestInstalledVersion).value_or(requestedVersion());
    const auto installedIds = splitString(db.getProductMetaInfoForKey(installed, kModulesMetaKey).value_or(L""), L",");

    std::vector<const ModuleInfo*> kept;
    for (const ModuleInfo* module : selectedModules_) {
        const std::wstring& moduleId = module->getIdOfModule();
        if (std::ranges::count(installedIds, moduleId) != 0) {
            kLog.debug(L"module %s selected as is already installed.", moduleId);
            kept.push_back(module);
        }
        for (const std::wstring& requestedId : requestedModuleList_) {
            if (requestedId == moduleId) {
                kLog.debug(L"module %s selected as is requested.", moduleId);
                kept.push_back(module);
            }
        }
    }
    selectedModules_ = std::move(kept);
}

bool ApplicationManager::isPackageApplicable(const PackageInfo& package) const
{
    const std::wstring installType = getProperty(L"installType");
    if (installType == L"complete" || package.isCore())
        return true;
    return installType != L"coreOnly" &&
           std::ranges::any_of(selectedModules_, [&](const ModuleInfo* module) { return module->holds(package); });
}

void ApplicationManager::selectPackagesForUninstall(TaskQueue& queue)
{
    for (const auto& build : unrecordedBuilds_) {
        for (const auto& package : build->packages) {
            addOwnTask(TaskKind::Uninstall, *package, queue);
            kLog.info(L"Package %s of an unrecorded build selected for Uninstall", package->getDisplayText());
        }
    }
    for (const auto& package : installedProductInfo_->packages) {
        addOwnTask(TaskKind::Uninstall, *package, queue);
        kLog.info(L"Package %s selected for Uninstall", package->getDisplayText());
    }
}

void ApplicationManager::selectPackagesForRepair(TaskQueue& queue)
{
    kLog.info(L"Selecting packages to Repair");
    for (const auto& package : repairProductInfo_->packages) {
        addOwnTask(TaskKind::Repair, *package, queue);
        kLog.info(L"Package %s selected for Repair", package->getDisplayText());
    }
}

void ApplicationManager::selectPackagesForDownload(TaskQueue& queue)
{
    for (const auto& package : productInfo_->packages) {
        kLog.debug(L"checking package '%s' with version '%s'", package->getPackageName(), package->getPackageVersion());
        if (evaluatePackageCondition(*package)) {
            addOwnTask(TaskKind::Download, *package, queue);
            kLog.info(L"Package %s selected for download", package->getDisplayText());
        } else {
            kLog.debug(L"package '%s' rejected as download condition failed ", package->getPackageName());
        }
    }
}

/// Gives the package a chain of its own, with this one task.
void ApplicationManager::addOwnTask(TaskKind kind, PackageInfo& package, TaskQueue& queue)
{
    queue.addTask(package, {kind, &package});
    taskPackages_.push_back(&package);
    if (kind == TaskKind::Uninstall)
        uninstallPackages_.push_back(&package);
}
