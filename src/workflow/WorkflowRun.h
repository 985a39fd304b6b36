#pragma once

#include "catalogue/services/UpdateManager.h"
#include "core/sync/Thread.h"
#include "workflow/ServiceAddresses.h"
#include "workflow/products/ProductSet.h"
#include "workflow/progress/ProgressManager.h"
#include "workflow/tasks/PackageProcessor.h"

#include <functional>
#include <optional>
#include <string>

/// What a run takes over from its session.
struct RunSetup {
    std::wstring sessionId;
    ClientMode clientMode;
    ServiceAddresses addresses;
    FelkoProductRequest request;
    ProgressAudience audience;
};

/// One operation, from its start to its final record, and then what it leaves for later queries (docs/architecture.md,
/// "Runs"). Nothing of one run is used by the next.
///
/// The public members may be called from any thread. All the others run on the workflow's thread.
class WorkflowRun {
public:
    /// Destroy it only when it was never started, or the client has had its final record.
    explicit WorkflowRun(RunSetup setup);

    /// Once. Throws Status::ThreadStartFailed, or Status::BadRequest for a type that is no operation.
    void start(WorkflowType type);

    void cancel();
    void resume(const JVProperty& settings);

    bool isProgressThread() const noexcept { return progress_.isProgressThread(); }

    /// Null unless the run was a check for updates and has ended.
    UpdateManager* updateManager();

private:
    using Steps = void (WorkflowRun::*)();

    static constexpr LogChannel kLog{L"Felko", L"WorkFlowManager"};

    // The frame of every operation.
    void runWorkflow(Steps steps, const wchar_t* name) noexcept;
    RunResult resultOf(Steps steps, const wchar_t* name);
    static RunResult currentFailure(const wchar_t* workflowName);

    // The operations.
    void installProductWorkflow();
    void installUpdateWorkflow();
    void uninstallProductWorkflow();
    void repairWorkflow();
    void downloadWorkflow();
    void checkForUpdateWorkflow();

    // Their steps.
    void finishInterruptedRuns();
    void addInterruptedRemovals();
    void init(WorkflowType type);
    void forEachProduct(const std::function<void(ApplicationManager&)>& step);
    void populateProducts();
    void installProducts();
    void settleProducts();
    void selectPackages();
    void checkMediaAndInstallDirectories();
    void processPackages(WorkflowType type);
    bool decideResilienceMode();
    void enqueueFirstTasks(const ProductSet::Products& products);
    void beginNote(WorkflowType type);
    void settleNote(const RunResult& result) noexcept;
    bool keepsRemovalsForARetry();
    /// What became of the dependencies that the run brought for the first time, once it has ended.
    enum class NewDependencies { Settled, LeftToOthers, Failed };
    NewDependencies undoUnclaimedProducts();
    std::vector<std::wstring> heldProductLocks() const;
    /// Throws Status::NothingToProcess, except for an uninstall.
    void endWithNothingToProcess();
    void removeEmptiedProducts();
    void recordProducts(CommitStage stage);
    void commitFinalRecords();
    void stopIfCancelled() const;
    void beginCommit();

    // While the tasks run.
    void waitForCompletion();
    bool isMilestoneDue(const PendingTasks& pending) const noexcept;
    bool isBackupDue() const noexcept;
    bool isInstallManagerDue(const PendingTasks& pending) const noexcept;
    bool canRollBack() const noexcept { return rollbackEnabled_ && resilienceMode_; }
    void commitCoreMilestone();

    // Going back to the installed build.
    RunResult rollbackProductWorkflow();

    const ClientMode clientMode_;
    const ServiceAddresses addresses_;
    FelkoProductRequest request_;

    bool esdMode_ = false;
    bool rollbackEnabled_ = false;
    bool resilienceMode_ = false; ///< Installed files are touched only once all the new ones are unpacked.
    bool backupDone_ = false;
    bool installManagerStarted_ = false;
    bool deferredMilestonePending_ = false;
    bool hasRolledBack_ = false;
    bool rollbackLeftRecords_ = false; ///< For the next run to put back, with the backup that it needs.

    /// Of an uninstall of the driver product that did not end: what it had selected that is still on record.
    std::optional<std::vector<ProductId>> interruptedRemovals_;

    RunState state_;
    WorkingDirectory workingDirectory_;
    ProgressManager progress_;
    std::unique_ptr<RunNote> note_; ///< Outlives the products, which write to it.
    ProductSet products_;
    std::optional<UpdateManager> updateManager_;
    PackageProcessor processor_;
    Thread thread_;
};
