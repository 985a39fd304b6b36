#include "workflow/recovery/RollbackSteps.h"

#include "workflow/install/RollbackHelper.h"

RollbackSteps::RollbackSteps(ProductSet::Products products, PackageProcessor& processor, ProgressManager& progress)
    : products_(std::move(products)), processor_(processor), progress_(progress)
{
}

bool RollbackSteps::undoInstalls()
{
    processor_.startInstallManager();
    for (ApplicationManager* product : products_)
        product->queueRollbackTasks(processor_);
    return waitForTasks();
}

bool RollbackSteps::restoreFilesAndRecords(std::wstring& errors)
{
    bool isWhole = true;
    bool recordsRestored = true;
    for (ApplicationManager* product : products_) {
        const std::wstring folderErrors = product->rollbackFolders();
        const std::wstring recordErrors = RollbackHelper::restoreRecords(*product);
        product->relistRemovedBuild();

        errors += folderErrors + recordErrors;
        isWhole = isWhole && folderErrors.empty() && recordErrors.empty();
        recordsRestored = recordsRestored && recordErrors.empty();
    }
    recordsRestored_ = recordsRestored;
    return isWhole;
}

bool RollbackSteps::repairInstalledBuilds()
{
    for (ApplicationManager* product : products_)
        product->queueRepairTasks(processor_);
    processor_.startRepairManager();
    for (const ApplicationManager* product : products_) {
        for (PackageInfo* package : product->taskPackages())
            processor_.enqueueNextTask(*package);
    }
    return waitForTasks();
}

bool RollbackSteps::waitForTasks()
{
    return progress_.waitUntil([](const PendingTasks& pending) { return pending.all == 0; }).has_value();
}
