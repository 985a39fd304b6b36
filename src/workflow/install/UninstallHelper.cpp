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

/// A package that the new build keeps as it is. Its rows go with the install that takes it over, in the same
/// transaction as that install's own, so that whenever a run ends, one build or the other has it on record.
void handOver(const PackageInfo& package)
{
    if (!package.getTovuCoexistenceCode().empty())
        package.cleanupTovuPayload();
}

} // namespace

void run(RunningTask& task)
{
    task.perform(kWording, [&task] { task.dbOnly() ? handOver(task.package()) : removeFiles(task); });
}

} // namespace UninstallHelper
