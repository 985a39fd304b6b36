#include "workflow/install/UninstallHelper.h"

#include "catalogue/product/PackageCommands.h"
#include "workflow/install/CommandSteps.h"

namespace UninstallHelper {
namespace {

constexpr LogChannel kLog{L"Felko", L"UninstallHelper"};

constexpr TaskWording kWording{
    kLog,
    L"Error occurred in uninstall of package %s. Error code: '%d' ",
    LogFormat<std::wstring>(L"Product is soft failed, hence ignoring uninstall task for package %s"),
};

void removeFiles(RunningTask& task)
{
    const PackageInfo& package = task.package();
    kLog.debug(L"Populating un-install data for package='%s' and version='%s'", package.getPackageName(),
               package.getPackageVersion());
    if (!isInstalledInBackground(package))
        holdForConflictingProcesses(task, kLog);

    const Wow64FsRedirection redirection = redirectionFor(package);
    const JVProperty properties = makeStoredCommandProperties(package);

    task.stopIfCancelled();
    const CommandList commands =
        loadStoredCommands(package, StoredManifestKind::Uninstall, properties, kLog).value_or(CommandList());

    task.stopIfCancelled();
    if (executeUninstallCommands(commands, properties, task, kLog))
        removeEmptyTempFolder(properties);
}

} // namespace

void run(RunningTask& task)
{
    task.perform(kWording, [&task] { task.dbOnly() ? deletePackageRecords(task.package()) : removeFiles(task); });
}

} // namespace UninstallHelper
