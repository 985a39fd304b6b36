#include "workflow/WorkflowRun.h"

#include "workflow/progress/ProgressDocuments.h"
#include "workflow/recovery/RollbackSteps.h"

namespace {

constexpr auto kRollbackEvent = L"vyd.jv.rollback_event";

} // namespace

/// Answers the failure or the cancel that led here, unless the rollback itself broke down.
RunResult WorkflowRun::rollbackProductWorkflow()
{
    const Clock::TimePoint startTime = Clock::current().now();
    hasRolledBack_ = true;
    RunResult result = progress_.enterRollbackMode();
    postAnalyticsEvent(progress_, {{kRollbackEvent, L"start"}});

    // No step is given up for another's sake: each brings back something that would otherwise be lost.
    RollbackSteps steps(products_.active(), processor_, progress_);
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
    attempt([&] { return steps.undoInstalls(); });
    attempt([&] {
        std::wstring errors;
        if (steps.restoreFilesAndRecords(errors))
            return true;
        result.message = addRollbackError(result.message, errors);
        postAnalyticsEvent(progress_, {{kRollbackEvent, L"error"}, {L"vyd.jv.rollback_error_details", errors}});
        return false;
    });
    attempt([&] { return steps.repairInstalledBuilds(); });
    rollbackLeftRecords_ = !steps.hasRestoredRecords();

    const std::wstring seconds = std::to_wstring((Clock::current().now() - startTime) / 1s);
    kLog.info(L"Total time taken for Rollback to Complete: %s", seconds);
    if (!rollbackFailed)
        postAnalyticsEvent(progress_, {{kRollbackEvent, L"end"}, {L"vyd.jv.total_rollback_time", seconds}});
    return result;
}
