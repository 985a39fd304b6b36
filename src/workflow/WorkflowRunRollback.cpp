#include "workflow/WorkflowRun.h"

#include "workflow/install/RollbackHelper.h"
#include "workflow/progress/ProgressDocuments.h"

namespace {

constexpr auto kRollbackEvent = L"vyd.jv.rollback_event";

} // namespace

/// Answers the failure or the cancel that led here, unless the rollback itself broke down.
RunResult WorkflowRun::rollbackProductWorkflow()
{
    const Clock::TimePoint startTime = Clock::current().now();
    RunResult result = progress_.enterRollbackMode();
    postAnalyticsEvent(progress_, {{kRollbackEvent, L"start"}});

    // No step is given up for another's sake: each brings back something that would otherwise be lost.
    bool rollbackFailed = false;
    const auto attempt = [&](const std::function<bool()>& step) {
        try {
            rollbackFailed |= !step();
        } catch (...) {
            rollbackFailed = true;
            result = currentFailure(L"rollback product");
        }
        processor_.stopManagers();
    };
    attempt([this] { return undoInstalls(); });
    attempt([&] { return restoreFilesAndRecords(result); });
    attempt([this] { return repairInstalledBuild(); });

    const std::wstring seconds = std::to_wstring((Clock::current().now() - startTime) / 1s);
    kLog.info(L"Total time taken for Rollback to Complete: %s", seconds);
    if (!rollbackFailed)
        postAnalyticsEvent(progress_, {{kRollbackEvent, L"end"}, {L"vyd.jv.total_rollback_time", seconds}});
    return result;
}

bool WorkflowRun::undoInstalls()
{
    processor_.startInstallManager();
    for (ApplicationManager* product : products_.active())
        product->queueRollbackTasks(processor_);
    return waitForRollbackTasks();
}

bool WorkflowRun::restoreFilesAndRecords(RunResult& result)
{
    std::wstring errors;
    for (ApplicationManager* product : products_.active()) {
        errors += product->rollbackFolders();
        errors += RollbackHelper::restoreRecords(*product);
        product->relistRemovedBuild();
    }
    if (errors.empty())
        return true;

    result.message = addRollbackError(result.message, errors);
    postAnalyticsEvent(progress_, {{kRollbackEvent, L"error"}, {L"vyd.jv.rollback_error_details", errors}});
    return false;
}

/// The backup holds only files. This brings back the rest: registry values, shortcuts, what programs had set up.
bool WorkflowRun::repairInstalledBuild()
{
    const ProductSet::Products products = products_.active();
    for (ApplicationManager* product : products)
        product->queueRepairTasks(processor_);
    processor_.startRepairManager();
    enqueueFirstTasks(products);
    return waitForRollbackTasks();
}

bool WorkflowRun::waitForRollbackTasks()
{
    return progress_.waitUntil([](const PendingTasks& pending) { return pending.all == 0; }).has_value();
}
