#pragma once

#include "workflow/tasks/TaskManager.h"

namespace JV {

/// Runs REPAIR tasks: repeats the commands of an installed package's stored repair manifest, for a repair or to bring
/// back the previous build at the end of a rollback.
class RepairManager final : public TaskManager {
public:
    explicit RepairManager(const TaskEnvironment& environment) : TaskManager(environment) {}

private:
    void execute(RunningTask& task) override;
};

} // namespace JV
