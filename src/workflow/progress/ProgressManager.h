#pragma once

#include "catalogue/run/ProgressMessage.h"
#include "catalogue/run/RunState.h"
#include "core/sync/Clock.h"
#include "workflow/progress/ProgressLedger.h"
#include "workflow/progress/ProgressReporter.h"

#include <functional>
#include <optional>
#include <string>

/// How a run ends: what its final record says.
struct RunResult {
    FelkoProgressState state = FELKO_PROGRESS_COMPLETED;
    Status code = Status::Success;
    std::wstring message{};
};

/// Where all the threads of one run meet (docs/architecture.md, "Runs"). A message takes effect before postMessage
/// returns; only the report that it leads to is queued for the client. Any thread may call.
///
/// The first failure or cancel *interrupts* the run: it is kept for the final record, it cancels the RunState, so that
/// every thread stops, and no progress is reported after it. The final record comes only from postResult().
class ProgressManager final : public ProgressSink {
public:
    ProgressManager(std::wstring sessionId, RunState& state, ProgressAudience audience);

    /// Throws Status::ThreadStartFailed.
    void start() { reporter_.start(); }
    bool isProgressThread() const noexcept { return reporter_.isProgressThread(); }

    void addTask(const PackageInfo& package, TaskKind kind);
    void setWeights(WorkflowType type, bool esdMode);

    /// Every later report says so.
    void setCoreMilestone();

    /// A cancel counts only until the run commits or rolls back. After the result nothing counts.
    void postMessage(ProgressMessage message) override;

    PendingTasks pending() const;
    bool isRollingBack() const;
    bool hasEnded() const;

    // For the workflow's thread.

    /// Waits until the pending tasks meet the condition, and answers them. Empty once the run is interrupted.
    std::optional<PendingTasks> waitUntil(const std::function<bool(const PendingTasks&)>& isMet);

    /// Lets the client finish with the reports so far, and thereby answer any of them with a cancel. Then, unless the
    /// run is interrupted, closes it to cancels.
    [[nodiscard]] bool beginCommit();

    /// What interrupted the run.
    RunResult interruption() const;

    /// Whether an install or an uninstall failed, or a cancel came with old files already removed. Ask once the workers
    /// have stopped.
    bool callsForRollback() const;

    /// Hands over the interruption and lifts it, so that new tasks can run. No worker may be running.
    RunResult enterRollbackMode();

    void postResult(const RunResult& result) noexcept;

private:
    enum class Phase { Working, Committing, RollingBack, Ended };

    void onCallbackFailure(Status code);

    // With the lock held.
    void apply(const ProgressMessage& message);
    void interrupt(RunResult reason);
    void reportProgress(float minimumRise);
    void report(FelkoProgressState state, Status code, const std::wstring& message);
    void fill(ProgressReport& report, FelkoProgressState state, Status code, const std::wstring& message) const;

    const std::wstring sessionId_;
    const Clock::TimePoint startTime_ = Clock::current().now();
    RunState& state_;

    mutable NamedLock lock_{L"ProgressManager"};
    Condition changed_;
    ProgressLedger ledger_;
    Phase phase_ = Phase::Working;
    std::optional<RunResult> interruption_;
    bool changeFailed_ = false; ///< A task that installs or uninstalls: the machine may hold parts of both builds.
    bool uninstallFinished_ = false;
    bool coreMilestone_ = false;
    float lastReportedPercent_ = 0;
    std::optional<Clock::TimePoint> lastReportTime_;

    ProgressReporter reporter_;
};
