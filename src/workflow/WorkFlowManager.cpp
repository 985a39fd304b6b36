#include "workflow/WorkFlowManager.h"

#include "core/Exceptions.h"
#include "core/ScopeExit.h"
#include "workflow/WorkflowRun.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"WorkFlowManager"};

} // namespace

WorkFlowManager::WorkFlowManager(std::wstring sessionId, ClientMode clientMode)
    : sessionId_(std::move(sessionId)), clientMode_(clientMode)
{
    idle_.set();
}

WorkFlowManager::~WorkFlowManager()
{
    waitForRun();
}

void WorkFlowManager::start(WorkflowType type, const FelkoProductRequest& request, ProgressCallback callback)
{
    if (isProgressThread())
        throw JV::CException(Status::BadRequest);
    discardRun();

    addresses_.readServiceConfig(clientMode_, request.settings);
    const auto run = std::make_shared<WorkflowRun>(
        RunSetup{sessionId_, clientMode_, addresses_, request, {callback, [this] { idle_.set(); }}});

    replaceRun(run);
    idle_.reset();
    ScopeExit giveUp([this] {
        replaceRun(nullptr);
        idle_.set();
    });
    run->start(type);
    giveUp.dismiss();
}

void WorkFlowManager::discardRun() noexcept
{
    waitForRun();
    replaceRun(nullptr);
}

void WorkFlowManager::controlProgress(ControlRequest control, const FelkoProductRequest& request)
{
    const auto run = currentRun();
    if (run && control == ControlRequest::Cancel)
        run->cancel();
    else if (run && control == ControlRequest::Resume)
        run->resume(request.settings);
}

bool WorkFlowManager::isRunActive() const noexcept
{
    return !idle_.isSet();
}

void WorkFlowManager::waitForRun() const noexcept
{
    if (!isProgressThread())
        idle_.wait();
}

bool WorkFlowManager::isProgressThread() const noexcept
{
    const NamedLockGuard guard(lock_);
    return run_ && run_->isProgressThread();
}

std::wstring WorkFlowManager::getAvailableUpdates(const FelkoProductRequest& request)
{
    const auto run = currentRun();
    UpdateManager* updates = run ? run->updateManager() : nullptr;
    if (!updates) {
        kLog.error(L"It seems check for update has not been done");
        throw JV::CException(Status::NoUpdateCheck);
    }
    return updates->getAvailableUpdates(request);
}

std::shared_ptr<WorkflowRun> WorkFlowManager::currentRun() const noexcept
{
    const NamedLockGuard guard(lock_);
    return run_;
}

/// The old run is destroyed outside the lock: that joins its threads and deletes its work folders.
void WorkFlowManager::replaceRun(std::shared_ptr<WorkflowRun> run) noexcept
{
    const NamedLockGuard guard(lock_);
    run_.swap(run);
}
