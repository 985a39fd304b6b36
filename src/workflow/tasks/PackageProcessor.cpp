#include "workflow/tasks/PackageProcessor.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"PackageProcessor"};

} // namespace

PackageProcessor::PackageProcessor(RunState& state, ProgressManager& progress)
    : progress_(progress), download_({state, progress, *this}), extract_({state, progress, *this}),
      install_({state, progress, *this}), repair_({state, progress, *this})
{
}

void PackageProcessor::addTask(PackageInfo& owner, const PackageTask& task)
{
    progress_.addTask(owner, task.kind);

    const NamedLockGuard guard(lock_);
    taskLists_[&owner].push_back(task);
}

void PackageProcessor::enqueueNextTask(PackageInfo& owner)
{
    const NamedLockGuard guard(lock_);
    const auto list = taskLists_.find(&owner);
    if (list == taskLists_.end() || list->second.empty())
        return;

    const PackageTask task = list->second.front();
    list->second.pop_front();
    managerOf(task.kind).enqueue({task, &owner});
}

JV::TaskManager& PackageProcessor::managerOf(TaskKind kind) noexcept
{
    switch (kind) {
    case TaskKind::Download:
        return download_;
    case TaskKind::Extract:
        return extract_;
    case TaskKind::Repair:
        return repair_;
    default:
        return install_;
    }
}

void PackageProcessor::startManagers(WorkflowType type, bool resilienceMode)
{
    if (isInstallType(type) || type == WorkflowType::Download)
        start(download_, L"download");
    if (isInstallType(type))
        start(extract_, L"extract");
    if ((isInstallType(type) && !resilienceMode) || type == WorkflowType::Uninstall)
        startInstallManager();
    if (type == WorkflowType::Repair)
        startRepairManager();
}

// In the order of a chain, so that no task reaches a manager that has already dropped its queue.
void PackageProcessor::stopManagers() noexcept
{
    stop(download_, L"download");
    stop(extract_, L"extract");
    stop(install_, L"install");
    stop(repair_, L"repair");

    const NamedLockGuard guard(lock_);
    taskLists_.clear();
}

void PackageProcessor::start(JV::TaskManager& manager, const wchar_t* name)
{
    kLog.debug(L"Starting %s manager", name);
    manager.start();
}

void PackageProcessor::stop(JV::TaskManager& manager, const wchar_t* name) noexcept
{
    if (manager.isStarted())
        kLog.debug(L"Stopping %s manager", name);
    manager.stopAndJoin();
}
