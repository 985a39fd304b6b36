#include "workflow/tasks/InstallManager.h"

#include "workflow/install/InstallHelper.h"
#include "workflow/install/RollbackHelper.h"
#include "workflow/install/UninstallHelper.h"

namespace JV {

void InstallManager::execute(RunningTask& task)
{
    switch (task.kind()) {
    case TaskKind::Install:
        return InstallHelper::run(task);
    case TaskKind::Uninstall:
        return UninstallHelper::run(task);
    case TaskKind::Rollback:
        return RollbackHelper::run(task);
    default:
        throw std::exception();
    }
}

} // namespace JV
