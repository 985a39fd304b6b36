#include "workflow/WorkflowRun.h"

#include "core/Exceptions.h"
#include "core/text/Strings.h"

#include <algorithm>

WorkflowRun::WorkflowRun(RunSetup setup)
    : clientMode_(setup.clientMode), addresses_(std::move(setup.addresses)), request_(std::move(setup.request)),
      progress_(std::move(setup.sessionId), state_, std::move(setup.audience)),
      products_(setup.clientMode, request_, progress_, state_), processor_(state_, progress_)
{
}

void WorkflowRun::start(WorkflowType type)
{
    struct Operation {
        WorkflowType type;
        Steps steps;
        const wchar_t* name;
    };
    static constexpr Operation kOperations[] = {
        {WorkflowType::Install, &WorkflowRun::installProductWorkflow, L"install product"},
        {WorkflowType::Update, &WorkflowRun::installUpdateWorkflow, L"install update"},
        {WorkflowType::Uninstall, &WorkflowRun::uninstallProductWorkflow, L"uninstall product"},
        {WorkflowType::Repair, &WorkflowRun::repairWorkflow, L"repair"},
        {WorkflowType::Download, &WorkflowRun::downloadWorkflow, L"download"},
        {WorkflowType::CheckForUpdate, &WorkflowRun::checkForUpdateWorkflow, L"check for update"},
    };
    const Operation* operation = std::ranges::find(kOperations, type, &Operation::type);
    if (operation == std::end(kOperations))
        throw JV::CException(Status::BadRequest);

    progress_.start();
    thread_ = startThread([this, operation] { runWorkflow(operation->steps, operation->name); });
    if (!thread_)
        throw JV::CException(Status::ThreadStartFailed);
}

void WorkflowRun::cancel()
{
    if (progress_.isRollingBack())
        kLog.info(L"Rollback has started, cancellation cannot be done. Ignoring the cancel request");
    else
        progress_.postMessage({.type = ProgressMessageType::Cancelled});
}

void WorkflowRun::resume(const JVProperty& settings)
{
    products_.applyResumeSettings(settings);
    state_.resume();
}

UpdateManager* WorkflowRun::updateManager()
{
    return progress_.hasEnded() && updateManager_ ? &*updateManager_ : nullptr;
}

void WorkflowRun::runWorkflow(Steps steps, const wchar_t* name) noexcept
{
    RunResult result{FELKO_PROGRESS_FAILED, Status::Unexpected};
    try {
        result = resultOf(steps, name);
    } catch (...) {
        // Memory ran out while a failure was being described.
        state_.cancel();
    }

    processor_.stopManagers();
    settleNote(result);
    products_.releaseProductLocks();
    workingDirectory_.restore();
    for (ApplicationManager* product : products_.all())
        product->discardMadeInstallFolder();
    progress_.postResult(result);
}

RunResult WorkflowRun::resultOf(Steps steps, const wchar_t* name)
{
    try {
        (this->*steps)();
        return {FELKO_PROGRESS_COMPLETED};
    } catch (const JV::UException&) {
        return rollbackProductWorkflow();
    } catch (const JV::EException&) {
        return progress_.interruption();
    } catch (...) {
        RunResult failure = currentFailure(name);
        progress_.postMessage(
            {.type = ProgressMessageType::WorkflowFailed, .code = failure.code, .message = std::move(failure.message)});
        return progress_.interruption();
    }
}

/// Logs the exception that is being handled.
RunResult WorkflowRun::currentFailure(const wchar_t* workflowName)
{
    try {
        throw;
    } catch (const JV::CException& failure) {
        kLog.fatal(L"Error occurred in %s workflow with error code %d error message %s", workflowName, failure.code(),
                   failure.message());
        return {FELKO_PROGRESS_FAILED, failure.code(), failure.message()};
    } catch (const std::exception& failure) {
        kLog.fatal(L"Error occurred in %s workflow with error %s", workflowName, fromUTF8String(failure.what()));
    } catch (...) {
        kLog.fatal(L"Unknown Error occurred in %s workflow", workflowName);
    }
    return {FELKO_PROGRESS_FAILED, Status::Unexpected};
}
