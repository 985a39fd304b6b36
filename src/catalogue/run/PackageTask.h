#pragma once

#include <cstdint>

class PackageInfo;

enum class TaskKind : std::uint32_t {
    None = 0, ///< In a progress message about the whole run.
    Install = 1,
    Download = 2,
    Extract = 3,
    Uninstall = 4,
    Repair = 5,
    Rollback = 6,
};

/// One step in the life of one package. The package outlives the task.
struct PackageTask {
    TaskKind kind = TaskKind::None;
    PackageInfo* package = nullptr;
    bool dbOnly = false; ///< The files stay as they are; only the package's records move to the new build.
};

/// Where a product sends the tasks of its packages. Callers hold no lock.
class TaskQueue {
public:
    /// Appends the task to the chain of `owner`. That is the task's own package, except that a replaced package is
    /// uninstalled within the chain of its successor.
    virtual void addTask(PackageInfo& owner, const PackageTask& task) = 0;

    /// Hands the next task of the chain, if there is one, to the manager that runs it.
    virtual void enqueueNextTask(PackageInfo& owner) = 0;

protected:
    ~TaskQueue() = default;
};
