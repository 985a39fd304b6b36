#pragma once

#include "core/WorkflowType.h"
#include "workflow/progress/ProgressManager.h"
#include "workflow/tasks/DownloadManager.h"
#include "workflow/tasks/ExtractManager.h"
#include "workflow/tasks/InstallManager.h"
#include "workflow/tasks/RepairManager.h"

#include <deque>
#include <unordered_map>

/// The four task managers of a run, and the chain of tasks of every package. One task of a chain runs at a time, so one
/// package downloads while another is extracted and a third is installed.
///
/// Any thread may add and enqueue tasks; only the workflow's thread starts and stops managers.
class PackageProcessor final : public TaskQueue {
public:
    PackageProcessor(RunState& state, ProgressManager& progress);
    ~PackageProcessor() { stopManagers(); }

    void addTask(PackageInfo& owner, const PackageTask& task) override;
    void enqueueNextTask(PackageInfo& owner) override;

    /// Starts those that the operation needs. In resilience mode the install manager is left for later.
    void startManagers(WorkflowType type, bool resilienceMode);
    void startInstallManager() { start(install_, L"install"); }
    void startRepairManager() { start(repair_, L"repair"); }

    /// Returns when no task runs any more, and forgets all that have not run.
    void stopManagers() noexcept;

private:
    static void start(JV::TaskManager& manager, const wchar_t* name);
    static void stop(JV::TaskManager& manager, const wchar_t* name) noexcept;
    JV::TaskManager& managerOf(TaskKind kind) noexcept;

    ProgressManager& progress_;

    NamedLock lock_{L"PackageProcessor"};
    std::unordered_map<const PackageInfo*, std::deque<PackageTask>> taskLists_;

    JV::DownloadManager download_;
    JV::ExtractManager extract_;
    JV::InstallManager install_;
    JV::RepairManager repair_;
};
