#include "workflow/progress/ProgressManager.h"

#include "core/Enums.h"
#include "core/log/LogChannel.h"
#include "workflow/progress/ProgressDocuments.h"

#include <limits>

namespace {

constexpr LogChannel kLog{L"Felko", L"ProgressManager"};

constexpr auto kReportInterval = 1s;
constexpr float kOnePoint = 1;
constexpr float kAnyRise = std::numeric_limits<float>::lowest();

} // namespace

ProgressManager::ProgressManager(std::wstring sessionId, RunState& state, ProgressAudience audience)
    : sessionId_(std::move(sessionId)), state_(state),
      reporter_(std::move(audience), [this](Status code) { onCallbackFailure(code); })
{
}

void ProgressManager::addTask(const PackageInfo& package, TaskKind kind)
{
    const NamedLockGuard guard(lock_);
    ledger_.addTask(package, kind);
}

void ProgressManager::setWeights(WorkflowType type, bool esdMode)
{
    const NamedLockGuard guard(lock_);
    ledger_.setWeights(type, esdMode);
}

void ProgressManager::setCoreMilestone()
{
    const NamedLockGuard guard(lock_);
    coreMilestone_ = true;
}

void ProgressManager::postMessage(ProgressMessage message)
{
    using enum ProgressMessageType;
    if (message.type == TaskFailed)
        message.message = buildErrorData(message);
    else if (message.type == TaskSoftFailed)
        message.message = buildSoftFailureEvent(message);

    int completedTasks = 0;
    {
        const NamedLockGuard guard(lock_);
        if (phase_ == Phase::Ended)
            return;
        apply(message);
        if (message.type == TaskDone || message.type == TaskSoftFailed) {
            changed_.notifyAll();
            completedTasks = ledger_.pending().all == 0 ? ledger_.totalTasks() : 0;
        }
    }
    if (completedTasks > 0)
        kLog.debug(L"All %d tasks completed.", completedTasks);
}

void ProgressManager::apply(const ProgressMessage& message)
{
    ledger_.apply(message);
    const bool tasksRemain = ledger_.pending().all > 0;

    using enum ProgressMessageType;
    switch (message.type) {
    case TaskDone:
        uninstallFinished_ |= message.kind == TaskKind::Uninstall;
        if (tasksRemain)
            reportProgress(kOnePoint);
        break;
    case TaskProgress:
        reportProgress(kOnePoint);
        break;
    case Tick:
        reportProgress(kAnyRise);
        break;
    case ExtraPoint:
        lastReportedPercent_ = ledger_.overallPercent();
        report(FELKO_PROGRESS_RUNNING, message.code, {});
        break;
    case TaskWaiting:
    case WorkflowWaiting:
        reporter_.withdraw(FELKO_PROGRESS_RUNNING);
        report(FELKO_PROGRESS_WAITING, message.code, message.message);
        break;
    case TaskSoftFailed:
        if (tasksRemain)
            report(FELKO_PROGRESS_EVENT, Status::Success, message.message);
        break;
    case AnalyticsEvent:
        report(FELKO_PROGRESS_EVENT, Status::Success, message.message);
        break;
    case TaskFailed:
    case WorkflowFailed:
        changeFailed_ |= message.kind == TaskKind::Install || message.kind == TaskKind::Uninstall;
        interrupt({FELKO_PROGRESS_FAILED, message.code, message.message});
        break;
    case Cancelled:
        if (phase_ == Phase::Working)
            interrupt({FELKO_PROGRESS_CANCELLED, Status::Cancelled});
        break;
    }
}

void ProgressManager::interrupt(RunResult reason)
{
    if (interruption_)
        return;
    interruption_ = std::move(reason);
    state_.cancel();
    reporter_.withdraw(FELKO_PROGRESS_RUNNING | FELKO_PROGRESS_WAITING);
    changed_.notifyAll();
}

/// A client that cannot take reports cannot answer a wait either. But a commit or a rollback is not broken off for it.
void ProgressManager::onCallbackFailure(Status code)
{
    const NamedLockGuard guard(lock_);
    if (phase_ == Phase::Working)
        interrupt({FELKO_PROGRESS_FAILED, code});
}

void ProgressManager::reportProgress(float minimumRise)
{
    const Clock::TimePoint now = Clock::current().now();
    if (ledger_.overallPercent() - lastReportedPercent_ < minimumRise)
        return;
    if (lastReportTime_ && now - *lastReportTime_ < kReportInterval)
        return;

    lastReportedPercent_ = ledger_.overallPercent();
    lastReportTime_ = now;
    report(FELKO_PROGRESS_RUNNING, Status::Success, {});
}

void ProgressManager::report(FelkoProgressState state, Status code, const std::wstring& message)
{
    if (interruption_ && state != FELKO_PROGRESS_EVENT)
        return;
    ProgressReport report;
    fill(report, state, code, message);
    reporter_.send(std::move(report));
}

/// The report is fit to be sent even when this throws.
void ProgressManager::fill(ProgressReport& report, FelkoProgressState state, Status code,
                           const std::wstring& message) const
{
    FelkoProgressInfo& info = report.info;
    info.sessionId = sessionId_.c_str();
    info.state = state;
    info.code = toUnderlying(code);
    info.elapsedSeconds = static_cast<float>((Clock::current().now() - startTime_) / 1s);
    info.coreMilestone = coreMilestone_;
    info.message = L"";

    info.message = report.keep(message);
    ledger_.describe(report);
}

PendingTasks ProgressManager::pending() const
{
    const NamedLockGuard guard(lock_);
    return ledger_.pending();
}

bool ProgressManager::isRollingBack() const
{
    const NamedLockGuard guard(lock_);
    return phase_ == Phase::RollingBack;
}

bool ProgressManager::hasEnded() const
{
    const NamedLockGuard guard(lock_);
    return phase_ == Phase::Ended;
}

std::optional<PendingTasks> ProgressManager::waitUntil(const std::function<bool(const PendingTasks&)>& isMet)
{
    const NamedLockGuard guard(lock_);
    changed_.wait(lock_, [&] { return interruption_ || isMet(ledger_.pending()); });
    return interruption_ ? std::nullopt : std::optional(ledger_.pending());
}

bool ProgressManager::beginCommit()
{
    reporter_.waitUntilDelivered();

    const NamedLockGuard guard(lock_);
    if (!interruption_)
        phase_ = Phase::Committing;
    return !interruption_;
}

RunResult ProgressManager::interruption() const
{
    const NamedLockGuard guard(lock_);
    return interruption_.value_or(RunResult{FELKO_PROGRESS_FAILED, Status::Unexpected});
}

bool ProgressManager::callsForRollback() const
{
    const NamedLockGuard guard(lock_);
    const bool cancelled = interruption_ && interruption_->state == FELKO_PROGRESS_CANCELLED;
    return changeFailed_ || (cancelled && uninstallFinished_);
}

RunResult ProgressManager::enterRollbackMode()
{
    const NamedLockGuard guard(lock_);
    RunResult reason = interruption();
    phase_ = Phase::RollingBack;
    interruption_.reset();
    state_.reset();
    ledger_.forgetTasks();
    return reason;
}

void ProgressManager::postResult(const RunResult& result) noexcept
{
    const NamedLockGuard guard(lock_);
    phase_ = Phase::Ended;
    if (result.state == FELKO_PROGRESS_COMPLETED)
        ledger_.complete();

    ProgressReport report;
    try {
        fill(report, result.state, result.code, result.message);
    } catch (const std::bad_alloc&) {
        // The client needs the verdict far more than the figures.
    }
    reporter_.sendFinal(std::move(report));
}
