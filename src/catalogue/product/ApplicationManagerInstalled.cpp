/*
 * Ties a run to what is already on the machine. checkPreviousInstallation finds the earlier build
 * and lets adaptTo adjust the workflow type, folder and modules; only then does it read the
 * installed records, because the final type decides whether they are needed.
 * checkInstalledProductExists judges the result of that read, so it belongs after it. The infos
 * loaded here are what the folder choice and the commit later rely on.
 */
#include "catalogue/product/ApplicationManager.h"

#include "catalogue/selection/InstallLanguages.h"
#include "catalogue/selection/PreviousInstallation.h"
#include "core/Exceptions.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/Paths.h"

#include <algorithm>

namespace {

// Repair is not among these because it reads its records into repairProductInfo_ instead.
bool buildsOnInstalledCopy(WorkflowType type)
{
    using enum WorkflowType;
    return type == Update || type == Uninstall || type == AddLanguage || type == AddModules;
}

/// Nobody can be asked in these modes, so the users' preferences stay unless the request says otherwise.
bool isUnattended(ClientMode mode)
{
    return mode == ClientMode::Deployment || mode == ClientMode::RemoteDeployment;
}

} // namespace

void ApplicationManager::checkPreviousInstallation()
{
    FelkoDBHelper db(LumOpenMode::Read);
    // Without parsed metadata there is nothing to compare, so the requested id itself is looked
    // up.
    ProductId previous = id();
    if (productInfo_) {
        const PreviousInstallation found = findPreviousInstallation(*this, db);
        // May change the workflow type, so the tests of workflowType() have to stay below this
        // call.
        adaptTo(found);
        previous = found.build;
    }

    if (buildsOnInstalledCopy(workflowType())) {
        keepUserPreferencesWhenUnattended();
        installedProductInfo_ = std::make_unique<ProductInfo>(*this);
        installedProductInfo_->readFromDatabase(previous, db);
    }

    if (workflowType() == WorkflowType::Uninstall) {
        setProperties(installedProductInfo_->getPropertyMap());
        readUnrecordedBuilds(db);
    } else if (productInfo_ && isInstallType(workflowType())) {
        // A build with no recorded languages counts as having an empty list, and the requested
        // ones are merged into that.
        const std::wstring installed = db.getProductMetaInfo(previous, LumProductMetaKey::InstallLang).value_or(L"");
        setInstallLanguages(mergeInstallLanguages(installed, getProperty(L"installLanguage"),
                                                  productInfo_->supportedLocales, clientMode()));
    }
}

/// An update that could not record its build leaves that build's packages on record, in the installed build's folder,
/// with nothing that names them: they go with the installed build, or no uninstall would ever remove them.
void ApplicationManager::readUnrecordedBuilds(FelkoDBHelper& db)
{
    const ProductInfo& installed = *installedProductInfo_;
    // Leftovers are matched by code and folder, so without both nothing can be attributed to the
    // installed build.
    if (installed.getSapCode().empty() || installed.installDir().empty())
        return;

    for (const ProductId& build : db.getUnrecordedBuilds(sapCode(), installed.getProductPlatform())) {
        if (build.version == installed.getTirskVersion())
            continue;
        auto leftover = std::make_unique<ProductInfo>(*this);
        leftover->readFromDatabase(build, db);
        // With 2.0 installed in C:\P, a leftover 2.1 that has packages in C:\P is taken along,
        // while one in D:\P is left alone. The vector takes ownership, keeping the info alive
        // until the commit deletes its records.
        if (!leftover->packages.empty() && !pathsDiffer(leftover->installDir(), installed.installDir()))
            unrecordedBuilds_.push_back(std::move(leftover));
    }
}

void ApplicationManager::keepUserPreferencesWhenUnattended()
{
    // An explicit value in the request, whichever it is, stays in force.
    if (isUnattended(clientMode()) && getProperty(L"DeleteUserPreferences").empty())
        setProperty(L"DeleteUserPreferences", L"false");
}

void ApplicationManager::adaptTo(const PreviousInstallation& previous)
{
    setWorkflowType(previous.type);
    installedCopyMissing_ = previous.folderIsGone;
    productInfo_->setInstallDir(previous.folderToKeep);

    for (const std::wstring& moduleId : previous.modulesToKeep) {
        const ModuleInfo* module = productInfo_->findModuleById(moduleId);
        // A module that the new metadata no longer knows is dropped, and one that is already
        // selected is not added twice.
        if (module && std::ranges::count(selectedModuleIds(), moduleId) == 0)
            selectedModules_.push_back(module);
    }

    // Whoever brings a media folder for what is installed already wants it installed again.
    if (previous.hasAllAskedFor && !esdMode())
        setSkip();
}

// The languages are held both in productInfo_ and as a property; setting them here keeps the two
// equal.
void ApplicationManager::setInstallLanguages(const std::wstring& languages)
{
    productInfo_->setInstallLanguage(languages);
    setProperty(L"installLanguage", languages);
}

void ApplicationManager::checkInstalledProductExists()
{
    const ProductInfo* installed = installedProductInfo_.get();
    // A pointer alone proves nothing, because the info is created before the database is read. The
    // code and version show whether the requested build was really found.
    if (installed && installed->getSapCode() == sapCode() && installed->getTirskVersion() == requestedVersion())
        return;

    // For a dependent product a missing build is no error: the goal is already reached, so the run
    // is skipped instead of failed.
    if (setup_.isImplied) {
        kLog.info(L"Dependent product with sapCode %s and version %s is not installed, so there is nothing to remove",
                  sapCode(), requestedVersion());
        setSkip();
        return;
    }
    if (removalResumed_) {
        kLog.info(
            L"Product with sapCode %s and version %s was removed by an uninstall that did not end. The rest of its "
            L"work goes on now",
            sapCode(), requestedVersion());
        setSkip();
        return;
    }
    kLog.fatal(L"Sanity check failed. No product with specified SapCode '%s' and Version '%s' is installed on machine",
               sapCode(), requestedVersion());
    throw JV::CException(Status::Unexpected);
}

// Must run before the install folder is resolved, since chooseInstallDirectory dereferences
// repairProductInfo_ for a repair.
void ApplicationManager::populateRepairData()
{
    kLog.info(L"Populating repair data from database Felko.db");
    FelkoDBHelper db(LumOpenMode::Read);
    repairProductInfo_ = std::make_unique<ProductInfo>(*this);
    repairProductInfo_->readFromDatabase(id(), db);
    setProperties(repairProductInfo_->getPropertyMap());
}
