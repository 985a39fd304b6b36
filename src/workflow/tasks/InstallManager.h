#pragma once

#include "workflow/tasks/TaskManager.h"

namespace JV {

/// Runs the INSTALL, UN-INSTALL and ROLLBACK tasks, so that only one of them changes the machine at a time.
class InstallManager final : public TaskManager {
public:
    explicit InstallManager(const TaskEnvironment& environment) : TaskManager(environment) {}

private:
    void execute(RunningTask& task) override;
};

} // namespace JV
