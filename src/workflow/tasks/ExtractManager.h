#pragma once

#include "workflow/tasks/TaskManager.h"

namespace JV {

/// Runs EXTRACT tasks: leaves the package's files, and exactly one manifest, in its extract folder. A task that does
/// not succeed leaves no folder.
class ExtractManager final : public TaskManager {
public:
    explicit ExtractManager(const TaskEnvironment& environment) : TaskManager(environment) {}

private:
    void execute(RunningTask& task) override;
};

} // namespace JV
