#include "workflow/WorkflowRun.h"

#include "core/Exceptions.h"

/// Returns when every task is done and the run can no longer be cancelled. Otherwise, once no task runs any more, it
/// throws JV::UException when the installed build is to be brought back, and JV::EException when not.
void WorkflowRun::waitForCompletion()
{
    const auto hasSomethingToDo = [this](const PendingTasks& pending) {
        return pending.all == 0 || isMilestoneDue(pending) || isBackupDue() || isInstallManagerDue(pending);
    };

    while (const auto pending = progress_.waitUntil(hasSomethingToDo)) {
        if (pending->all == 0) {
            if (progress_.beginCommit())
                return;
        } else if (isMilestoneDue(*pending)) {
            commitCoreMilestone();
        } else if (isBackupDue()) {
            forEachProduct(&ApplicationManager::backupFolders);
            backupDone_ = true;
        } else {
            processor_.startInstallManager();
            installManagerStarted_ = true;
        }
    }

    // Only now is it known what the task in hand has done.
    processor_.stopManagers();
    if (canRollBack() && progress_.callsForRollback())
        throw JV::UException();
    throw JV::EException();
}

bool WorkflowRun::isMilestoneDue(const PendingTasks& pending) const noexcept
{
    return deferredMilestonePending_ && pending.core == 0;
}

bool WorkflowRun::isBackupDue() const noexcept
{
    return canRollBack() && !backupDone_;
}

bool WorkflowRun::isInstallManagerDue(const PendingTasks& pending) const noexcept
{
    return resilienceMode_ && !installManagerStarted_ && pending.extract == 0;
}

/// Lets the user start the product while its other packages are still on their way.
void WorkflowRun::commitCoreMilestone()
{
    // From here on the records name the new build, so its files must stay.
    rollbackEnabled_ = false;
    deferredMilestonePending_ = false;
    if (note_)
        note_->setRollsBack(false);
    recordProducts(CommitStage::Early);
    progress_.setCoreMilestone();
}
