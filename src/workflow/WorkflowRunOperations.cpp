#include "workflow/WorkflowRun.h"

#include "core/Exceptions.h"
#include "db/FelkoDBHelper.h"
#include "platform/product/FeatureFlags.h"
#include "workflow/products/DependencyRules.h"
#include "workflow/products/Preflight.h"
#include "workflow/products/UwpUninstall.h"

#include <algorithm>

namespace {

bool isRemoved(const ApplicationManager& product)
{
    return product.workflowType() == WorkflowType::Uninstall;
}

void fetchUnlessOnMedia(ApplicationManager& product)
{
    if (!product.esdMode())
        product.fetchApplicationJson();
}

void loadFromMedia(ApplicationManager& product)
{
    if (product.esdMode())
        product.loadEsdApplicationJson();
}

void checkSanity(ApplicationManager& product)
{
    isRemoved(product) ? product.checkInstalledProductExists() : product.sanitizeData();
}

} // namespace

void WorkflowRun::installProductWorkflow()
{
    esdMode_ = !request_.driver.esdDirectory.empty();
    finishInterruptedRuns();
    init(WorkflowType::Install);
    forEachProduct(fetchUnlessOnMedia);
    forEachProduct(loadFromMedia);
    populateProducts();
    installProducts();
}

void WorkflowRun::installUpdateWorkflow()
{
    esdMode_ = !request_.driver.esdDirectory.empty();
    if (!esdMode_) {
        kLog.error(L"In update mode esd directory must be specified");
        throw JV::CException(Status::BadRequest);
    }
    finishInterruptedRuns();
    init(WorkflowType::Install);
    forEachProduct(loadFromMedia);
    populateProducts();
    checkUpdateBaseVersion(products_.driver(), request_.driver);
    installProducts();
}

void WorkflowRun::installProducts()
{
    forEachProduct([this](ApplicationManager& product) { product.resolveInstallType(request_.modules); });
    addObsoleteDependencies(products_);
    forEachProduct(&ApplicationManager::checkPreviousInstallation);
    filterDependencies(products_);
    checkAutoInstallDowngrade(products_.driver());
    forEachProduct(checkSanity);
    settleProducts();
    selectPackages();
    checkMediaAndInstallDirectories();
    checkConflictingProcesses(products_, request_.settings, state_, progress_);
    processPackages(WorkflowType::Install);
}

void WorkflowRun::uninstallProductWorkflow()
{
    finishInterruptedRuns();
    resolveVersionFromBaseVersion(request_.driver);
    init(WorkflowType::Uninstall);
    addInstalledDependencies(products_);
    addInterruptedRemovals();
    forEachProduct(&ApplicationManager::checkPreviousInstallation);
    checkDriverReferences(products_.driver());
    filterDependencies(products_);
    forEachProduct(&ApplicationManager::checkInstalledProductExists);
    settleProducts();
    if (uninstallUwpProduct(products_.driver()))
        return;
    selectPackages();
    checkConflictingProcesses(products_, request_.settings, state_, progress_);
    processPackages(WorkflowType::Uninstall);
}

/// A run that ends early has removed the records of each package whose files are gone, unless a rollback brings them
/// back. A product that it left with none is removed as at the end, so that it is not taken for installed.
void WorkflowRun::removeEmptiedProducts()
{
    for (ApplicationManager* product : products_.active()) {
        try {
            if (product->isLeftWithoutPackages())
                product->commitProductInstall(CommitStage::Final);
        } catch (const std::exception&) {
            kLog.error(L"The records of %s, which has no package left, could not be removed", product->sapCode());
        }
    }
}

void WorkflowRun::repairWorkflow()
{
    finishInterruptedRuns();
    init(WorkflowType::Repair);
    forEachProduct(&ApplicationManager::populateRepairData);
    forEachProduct(&ApplicationManager::setPathTokens);
    forEachProduct(&ApplicationManager::acquireProductLock);
    selectPackages();
    processPackages(WorkflowType::Repair);
}

void WorkflowRun::downloadWorkflow()
{
    init(WorkflowType::Download);
    forEachProduct(&ApplicationManager::fetchApplicationJson);
    populateProducts();
    selectPackages();
    processPackages(WorkflowType::Download);
}

void WorkflowRun::checkForUpdateWorkflow()
{
    JVProperty settings;
    settings.setProperties(addresses_.forUpdateCheck());
    settings.mergeProperties(request_.settings);
    updateManager_.emplace(std::move(settings), progress_, state_);

    updateManager_->fetchCatalogue();
    stopIfCancelled();
    updateManager_->getLatestUpdates();
    beginCommit();
}

void WorkflowRun::init(WorkflowType type)
{
    products_.init(type, esdMode_, addresses_.forProducts());

    const ApplicationManager& driver = products_.driver();
    rollbackEnabled_ = FelkoHelperUtils::isFeatureEnabledForProduct(driver.getProperty(L"FeaturesData"),
                                                                    driver.sapCode(), FeatureId::rollback());
    if (rollbackEnabled_)
        kLog.info(L"Backup-Rollback feature will be enabled, as it is set for driver product %s.", driver.sapCode());

    const std::wstring& installType = request_.settings.getProperty(L"installType");
    deferredMilestonePending_ = installType == L"deferred" || installType == L"corePlusOnDemand";
}

void WorkflowRun::forEachProduct(const std::function<void(ApplicationManager&)>& step)
{
    for (ApplicationManager* product : products_.active()) {
        stopIfCancelled();
        step(*product);
    }
}

void WorkflowRun::populateProducts()
{
    ApplicationManager& driver = products_.driver();
    driver.populateInstallData();

    for (ApplicationManager* dependency : products_.dependencies()) {
        if (std::ranges::count(driver.productInfo()->softDependencies, dependency->sapCode()) != 0) {
            LogChannel(L"Felko", L"ApplicationManager").info(L"Product %s is soft Dependency", dependency->sapCode());
            dependency->setSoftDependency();
        }
        dependency->populateInstallData();
    }
}

void WorkflowRun::settleProducts()
{
    forEachProduct(&ApplicationManager::setPathTokens);
    forEachProduct(&ApplicationManager::acquireProductLock);
    forEachProduct(&ApplicationManager::loadConflictingProcessXml);
    forEachProduct(&ApplicationManager::resolveInstallDirectoryAndLanguage);
}

void WorkflowRun::selectPackages()
{
    forEachProduct(&ApplicationManager::sortPackages);
    forEachProduct([this](ApplicationManager& product) { product.selectPackages(processor_); });
}

void WorkflowRun::checkMediaAndInstallDirectories()
{
    forEachProduct([](ApplicationManager& product) {
        if (product.esdMode() && !isRemoved(product))
            product.verifyEsdPackageZips();
    });
    checkDiskSpace(products_, rollbackEnabled_);
    forEachProduct([this](ApplicationManager& product) {
        if (!isRemoved(product))
            product.validateInstallDirectory(rollbackEnabled_, workingDirectory_);
    });
}

void WorkflowRun::processPackages(WorkflowType type)
{
    if (type != WorkflowType::Uninstall && type != WorkflowType::Download) {
        stopIfCancelled();
        installRuntimes(products_.driver());
    }
    resilienceMode_ = decideResilienceMode();
    for (ApplicationManager* product : products_.active())
        product->setRollbackPossible(canRollBack());
    progress_.setWeights(type, esdMode_);

    stopIfCancelled();
    if (progress_.pending().all == 0)
        return endWithNothingToProcess();
    beginNote(type);
    processor_.startManagers(type, resilienceMode_);

    // What a product needs comes before it, and goes after it.
    ProductSet::Products products = products_.active();
    if (type != WorkflowType::Uninstall)
        std::ranges::stable_partition(products, [&](const auto* product) { return product != &products_.driver(); });
    enqueueFirstTasks(products);

    try {
        waitForCompletion();
    } catch (const JV::EException&) {
        removeEmptiedProducts();
        throw;
    }
    commitFinalRecords();
}

bool WorkflowRun::decideResilienceMode()
{
    if (std::ranges::count(products_.active(), WorkflowType::Update, &ApplicationManager::workflowType) == 0)
        return false;

    if (progress_.pending().extract == 0) {
        kLog.trace(L"Since nothing to extract, hence resilience mode cannot be enabled.");
        return false;
    }
    kLog.info(L"Resilience mode is enabled");
    return true;
}

void WorkflowRun::enqueueFirstTasks(const ProductSet::Products& products)
{
    for (const ApplicationManager* product : products) {
        for (PackageInfo* package : product->taskPackages())
            processor_.enqueueNextTask(*package);
    }
}

void WorkflowRun::endWithNothingToProcess()
{
    beginCommit();
    forEachProduct(&ApplicationManager::handleNoPackageToProcess);
    updateProductReferences(products_);
    kLog.info(L"No packages to process, this may be if all packages are already installed or all conditions failed");

    // The packages of a product to uninstall can all be gone already, after an uninstall that was cut short. What was
    // left of it has gone now.
    if (products_.driver().workflowType() != WorkflowType::Uninstall)
        throw JV::CException(Status::NothingToProcess);
}

/// Not a place to stop at a cancel: the products are recorded together, with the references of the driver product to
/// its dependencies, so that a run that ends after it leaves no build on record without those, which its uninstall
/// needs.
void WorkflowRun::recordProducts(CommitStage stage)
{
    ProductSet::Products products = products_.active();
    std::erase_if(products, [](const ApplicationManager* product) { return product->isSoftFailed(); });
    ApplicationManager::commitProductInstalls(products, stage,
                                              [this](FelkoDBHelper& db) { writeProductReferences(products_, db); });
}

/// Records that cannot be stored leave the new builds on disk with nothing to describe them, so with the rollback
/// feature they are undone as after any other failure.
void WorkflowRun::commitFinalRecords()
{
    try {
        recordProducts(CommitStage::Final);
    } catch (const JV::CException&) {
        if (!canRollBack())
            throw;
        RunResult failure = currentFailure(L"install update");
        progress_.postMessage(
            {.type = ProgressMessageType::WorkflowFailed, .code = failure.code, .message = std::move(failure.message)});
        throw JV::UException();
    }
}

void WorkflowRun::stopIfCancelled() const
{
    if (state_.isCancelled())
        throw JV::EException();
}

void WorkflowRun::beginCommit()
{
    if (!progress_.beginCommit())
        throw JV::EException();
}
