#include "workflow/install/UninstallHelper.h"

#include "catalogue/product/PackageCommands.h"
#include "core/ScopeExit.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/FileUtils.h"
#include "workflow/install/CommandSteps.h"

namespace UninstallHelper {
namespace {

constexpr LogChannel kLog{L"Felko", L"UninstallHelper"};

constexpr TaskWording kWording{
    kLog,
    L"Error occurred in uninstall of package %s. Error code: '%d' ",
    LogFormat<std::wstring>(L"Product is soft failed, hence ignoring uninstall task for package %s"),
};

/// Throws Status::DatabaseError unless the records of the package and of its product can be deleted now, which it tries
/// and takes back: while the database is busy or damaged, or refuses the change, nothing that it names is deleted.
void confirmRecordsCanGo(const PackageInfo& package)
{
    const ProductId product = package.parent().id();
    FelkoDBHelper db(LumOpenMode::Write);
    const ScopeExit takeBack([&db] { db.rollback(); });
    db.lockExclusively();
    db.deletePackageRecords(product, package.id());
    db.deleteProductRecords(product);
}

/// Once its files are gone, so that the records never name what is not there. The stored manifests go too, since no
/// later uninstall would find them. What the older installer shares is seen to with the product.
void forgetPackage(const PackageInfo& package)
{
    FelkoDBHelper db(LumOpenMode::Write);
    package.deleteFromDatabase(db);
    db.commit();
    for (const StoredManifest* manifest : {&package.uninstallManifest, &package.repairManifest}) {
        if (!manifest->path.empty())
            FileUtils::DeleteFileAtPath(manifest->path, true);
    }
}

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
    confirmRecordsCanGo(package);
    if (executeUninstallCommands(commands, properties, task, kLog))
        removeEmptyTempFolder(properties);

    if (task.product().forgetsPackagesAtOnce())
        forgetPackage(package);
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
