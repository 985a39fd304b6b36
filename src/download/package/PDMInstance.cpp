#include "download/package/PDMInstance.h"

#include "download/package/PDMLog.h"
#include "download/package/PDMWorkflowManager.h"
#include "platform/system/ComApartment.h"

namespace zerva::PackageDownloadManager {
namespace {

using namespace std::chrono_literals;

/// How often the percentage is brought up to date. Whatever else changes wakes the thread.
constexpr auto kStepInterval = 100ms;

bool isUsable(const PDMInputStruct& request)
{
    const bool hasOwnManifest =
        request.workflowType == PDMWorkflowType::Package || request.workflowType == PDMWorkflowType::OverlappedPackage;
    if (!hasOwnManifest && request.initiatorURL.empty())
        return refuse(L"Failed to Init PDM instance as the initiator URL is empty");
    if (request.operationLocation.empty())
        return refuse(L"Failed to Init PDM instance as the operation URL is empty");
    if (hasOwnManifest && request.initiatorData.empty())
        return refuse(L"Failed to Init PDM instance as the initiator data is empty");
    return true;
}

bool isAtRest(PDMStatus status) noexcept
{
    return status == PDMStatus::Idle || status == PDMStatus::Failed || status == PDMStatus::Complete;
}

bool isPaused(PDMStatus status) noexcept
{
    return status == PDMStatus::Paused || status == PDMStatus::PausedByError;
}

} // namespace

PDMInstance::PDMInstance() : workflow_(std::make_unique<PDMWorkflowManager>(board_, wake_)) {}

PDMInstance::~PDMInstance()
{
    close();
}

PDMResult PDMInstance::init(const PDMInputStruct& request)
{
    const NamedLockGuard guard(lock_);
    if (!isUsable(request))
        return PDMResult::BadRequest;
    workflow_->request() = request;
    initialised_ = true;
    return PDMResult::Success;
}

PDMResult PDMInstance::startWorkflow()
{
    const NamedLockGuard threadGuard(threadLock_);
    if (const PDMResult result = checkStartable(); result != PDMResult::Success)
        return result;
    thread_.join();

    const NamedLockGuard guard(lock_);
    if (!workflow_->prepareWorkflowFolders())
        return PDMResult::Failed;
    thread_ = startThread([this] { runWorkflowThread(); });
    if (!thread_) {
        logError(L"Could not make manager thread");
        logError(L"Failed to run the thread for the workflow");
        return PDMResult::Failed;
    }
    setRunning();
    return PDMResult::Success;
}

PDMResult PDMInstance::pause()
{
    const NamedLockGuard guard(lock_);
    if (!initialised_)
        return PDMResult::NotInitialised;
    if (const PDMStatus status = board_.status(); status != PDMStatus::Running) {
        getPDMLogger().trace(L"PDM is not running so can't pause it right now. State is: %d", status);
        return PDMResult::Failed;
    }
    workflow_->handleClientAction(PDMClientAction::Pause);
    board_.setStatus(PDMStatus::Paused);
    return PDMResult::Success;
}

PDMResult PDMInstance::resume()
{
    const NamedLockGuard guard(lock_);
    if (!initialised_)
        return PDMResult::NotInitialised;
    if (const PDMStatus status = board_.status(); !isPaused(status)) {
        getPDMLogger().info(
            L"PDM is not paused or paused by error so it might be running/stopped so no need to resume. State is %d",
            status);
        return PDMResult::Failed;
    }
    workflow_->handleClientAction(PDMClientAction::Resume);
    setRunning();
    return PDMResult::Success;
}

PDMResult PDMInstance::cancel()
{
    // Whoever holds the lock may be waiting for a server.
    workflow_->interrupt();

    const NamedLockGuard guard(lock_);
    if (!initialised_)
        return PDMResult::NotInitialised;
    if (isAtRest(board_.status())) {
        getPDMLogger().trace(L"PDM is already complete so no need to cancel.");
        return PDMResult::Success;
    }
    workflow_->handleClientAction(PDMClientAction::Cancel);
    board_.setStatus(PDMStatus::Idle);
    wake_.set();
    return PDMResult::Success;
}

void PDMInstance::close() noexcept
{
    const NamedLockGuard threadGuard(threadLock_);
    if (cancel() == PDMResult::NotInitialised)
        return;
    getPDMLogger().trace(L"Workflow closed, waiting for manager thread.");
    thread_.join();

    const NamedLockGuard guard(lock_);
    workflow_->shutDown();
    initialised_ = false;
}

void PDMInstance::setProxyCredentials(const std::wstring& user, const std::wstring& password)
{
    const NamedLockGuard guard(lock_);
    workflow_->request().preferences.proxyUser = user;
    workflow_->request().preferences.proxyPassword = password;
}

ArchiveEntryNames PDMInstance::extractedEntries() const
{
    return workflow_->extractedEntries();
}

PDMResult PDMInstance::checkStartable()
{
    const NamedLockGuard guard(lock_);
    if (!initialised_)
        return PDMResult::NotInitialised;
    if (isAtRest(board_.status()))
        return PDMResult::Success;
    getPDMLogger().info(L"PDM is either running already or closed");
    return PDMResult::AlreadyRunning;
}

void PDMInstance::setRunning()
{
    board_.update([](PDMStatusBlock& block) {
        block.status = PDMStatus::Running;
        block.error = {};
    });
    wake_.set();
}

void PDMInstance::runWorkflowThread()
{
    const ComApartment com;
    for (;;) {
        {
            const NamedLockGuard guard(lock_);
            if (board_.status() == PDMStatus::Running && !workflow_->isInterrupted() && workflow_->handleState())
                continue;
            if (const PDMStatus status = board_.status(); status != PDMStatus::Running && !isPaused(status))
                return;
        }
        wake_.waitFor(kStepInterval);
    }
}

} // namespace zerva::PackageDownloadManager
