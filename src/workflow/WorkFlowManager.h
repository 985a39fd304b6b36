#pragma once

#include "core/ClientMode.h"
#include "core/WorkflowType.h"
#include "core/sync/Event.h"
#include "core/sync/NamedLock.h"
#include "workflow/ServiceAddresses.h"

#include <felko/progress.h>

#include <cstdint>
#include <memory>
#include <string>

class FelkoProductRequest;
class WorkflowRun;

using ProgressCallback = FelkoProgressCallback;

/// What a client may ask of a run. Any other number is accepted and does nothing.
enum class ControlRequest : std::uint32_t { Cancel = 2, Resume = 3 };

/// Runs the long operations of one session, one at a time (docs/architecture.md, "Runs").
///
/// A run is active from start() until the callback has returned from its final record. The caller lets only one thread
/// at a time into start(); every other member may be called from any thread, beside it and beside each other.
class WorkFlowManager {
public:
    /// Starts no thread.
    WorkFlowManager(std::wstring sessionId, ClientMode clientMode);
    WorkFlowManager(const WorkFlowManager&) = delete;
    WorkFlowManager& operator=(const WorkFlowManager&) = delete;

    /// Waits for an active run, and sends it no cancel. Never call it on the progress thread.
    ~WorkFlowManager();

    /// Waits for an active run, discards what it left, and starts the next. Its outcome goes to the callback alone.
    /// Throws JV::CException, and then no record comes: ThreadStartFailed, or BadRequest on the progress thread and
    /// for a type that is no operation.
    void start(WorkflowType type, const FelkoProductRequest& request, ProgressCallback callback);

    /// Waits for an active run, joins its threads and deletes its work folders. Never call it on the progress thread,
    /// or beside start().
    void discardRun() noexcept;

    /// Never waits for the run. A resume hands the request's settings to the run's products first.
    void controlProgress(ControlRequest control, const FelkoProductRequest& request);

    bool isRunActive() const noexcept;

    /// Returns once the run that is active now has ended; by then another thread may have started the next.
    /// On the progress thread, which would wait for itself, it returns at once.
    void waitForRun() const noexcept;

    /// True within this manager's progress callback.
    bool isProgressThread() const noexcept;

    /// The DriverInfo document of the updates that the last run found for the requested product. Never waits for the
    /// run. Throws JV::CException NoUpdateCheck unless that run was a check for updates and has reached its end, which
    /// it has within the callback of its final record.
    std::wstring getAvailableUpdates(const FelkoProductRequest& request);

private:
    std::shared_ptr<WorkflowRun> currentRun() const noexcept;
    void replaceRun(std::shared_ptr<WorkflowRun> run) noexcept;

    const std::wstring sessionId_;
    const ClientMode clientMode_;
    ServiceAddresses addresses_;
    Event idle_{Event::Reset::Manual};

    mutable NamedLock lock_{L"WorkFlowManager"}; ///< Guards only the pointer.
    std::shared_ptr<WorkflowRun> run_;
};
