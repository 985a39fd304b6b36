#include "workflow/WorkflowRun.h"

#include "workflow/recovery/InterruptedRun.h"

/// A run that was killed left its work half done. It is finished or undone before this run reads what is installed.
void WorkflowRun::finishInterruptedRuns()
{
    std::vector<std::wstring> sapCodes{request_.driver.sapCode};
    for (const RequestedProductInfo& dependency : request_.dependencies)
        sapCodes.push_back(dependency.sapCode);

    for (std::unique_ptr<RunNote>& note : RunNote::findNaming(sapCodes)) {
        stopIfCancelled();
        InterruptedRun(std::move(note), clientMode_).finish();
    }
}

/// Before the first task changes anything, so that a later run can finish or undo whatever this one gets to.
void WorkflowRun::beginNote(WorkflowType type)
{
    if (type != WorkflowType::Install && type != WorkflowType::Uninstall)
        return;

    std::vector<NotedProduct> noted;
    for (const ApplicationManager* product : products_.active())
        noted.push_back(product->notedProduct());
    note_ = std::make_unique<RunNote>(type, canRollBack(), std::move(noted));
    for (ApplicationManager* product : products_.active())
        product->noteIn(*note_);
}

/// Before the final record, after which the client may start the next run: that must find no work of this one left.
void WorkflowRun::settleNote() noexcept
{
    if (!note_)
        return;
    try {
        if (rollbackLeftRecords_) {
            kLog.warn(L"The rollback could not restore all records. The next run of these products completes it");
            for (ApplicationManager* product : products_.all())
                product->keepBackup();
            return;
        }
        for (ApplicationManager* product : products_.all())
            product->discardBackup();
    } catch (const std::exception&) {
        kLog.error(L"The backup of the run could not be deleted");
    }
    note_->remove();
}
