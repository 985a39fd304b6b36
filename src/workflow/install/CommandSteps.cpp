#include "workflow/install/CommandSteps.h"

#include "catalogue/conflicts/ConflictingProcess.h"
#include "catalogue/product/PackageCommands.h"
#include "commands/CommandGenerator.h"
#include "core/Exceptions.h"
#include "core/Secrets.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TempFiles.h"

#include <algorithm>

namespace {

/// Commands have no size, so the package's is spread over them in steps of this.
constexpr std::uint64_t kProgressStep = 2 * 1024 * 1024;

constexpr std::wstring_view kBackgroundInstallTypes[] = {L"deferred", L"onDemand", L"corePlusDeferred",
                                                         L"corePlusOnDemand"};

} // namespace

Wow64FsRedirection redirectionFor(const PackageInfo& package)
{
    return package.is64Bit() ? FelkoHelperUtils::disableWow64FsRedirection() : Wow64FsRedirection();
}

bool isInstalledInBackground(const PackageInfo& package)
{
    const std::wstring installType = package.product().getProperty(L"installType");
    return !package.isCore() && std::ranges::count(kBackgroundInstallTypes, installType) != 0;
}

void holdForConflictingProcesses(RunningTask& task, const LogChannel& log)
{
    const auto conflicts = ConflictingProcess::checkConflictingProcesses(task.package().parent().conflictingProcesses);
    if (!conflicts.stillRunning)
        return;

    log.error(L"Conflicting processes found running. Conflicting Processes '%s'", conflicts.report);
    if (!task.waitForUser(Status::ConflictingProcesses, conflicts.report))
        throw JV::EException();
    throw JV::RException();
}

void logProperties(const JVProperty& properties, const LogChannel& log)
{
    for (const auto& [key, value] : properties.getPropertyMap()) {
        if (!isSecretSetting(key))
            log.debug(L"Property Key-Value %s  ==> %s", key, value);
    }
}

void executeStoredCommands(const CommandList& commands, RunningTask& task, const LogChannel& log)
{
    // Undoing is no progress.
    const bool isUndo = task.kind() == TaskKind::Rollback || task.kind() == TaskKind::Install;
    const std::uint64_t steps = isUndo ? 0 : task.package().extractSize() / kProgressStep;
    const std::uint64_t commandsPerStep = steps == 0 ? 0 : commands.size() / steps;

    std::uint64_t count = 0;
    for (const auto& command : commands) {
        if (const Status code = FelkoHelperUtils::mapCommandErrorCode(command->execute()); code != Status::Success)
            log.warn(L"Warning (Code = %d) executing command %s", code, command->getName());
        if (commandsPerStep != 0 && ++count % commandsPerStep == 0)
            task.reportProgress(count / commandsPerStep * kProgressStep);
    }
}

bool executeUninstallCommands(const CommandList& commands, const JVProperty& properties, RunningTask& task,
                              const LogChannel& log)
{
    logProperties(properties, log);

    const PackageInfo& package = task.package();
    if (!package.getTovuCoexistenceCode().empty() && package.releaseTovuRegistration()) {
        log.debug(L"Skipping uninstallation of package: %s. It is ref counted in TOVU pdb", package.getPackageName());
        return false;
    }

    log.debug(L"Executing un-install commands");
    executeStoredCommands(commands, task, log);
    return true;
}

void undoInstall(RunningTask& task, const LogChannel& log, const std::optional<std::wstring>& manifestXml)
{
    const PackageInfo& package = task.package();
    const Wow64FsRedirection redirection = redirectionFor(package);
    const JVProperty properties = makeStoredCommandProperties(package);
    CommandList commands;
    if (!manifestXml)
        commands = loadStoredCommands(package, StoredManifestKind::Uninstall, properties, log).value_or(CommandList());
    else if (const CommandResult result =
                 generateCommandsFromXml(*manifestXml, package.uninstallManifest.path, properties, commands);
             failed(result))
        log.warn(L"Warning (Code = %d) generating command from uninstall lumx '%s'",
                 FelkoHelperUtils::mapCommandErrorCode(result), package.uninstallManifest.path);
    executeUninstallCommands(commands, properties, task, log);

    for (const StoredManifest* manifest : {&package.uninstallManifest, &package.repairManifest}) {
        if (FileUtils::PathExists(manifest->path))
            FileUtils::DeleteFileAtPath(manifest->path, false);
    }
}

void deletePackageRecords(const PackageInfo& package)
{
    FelkoDBHelper db(LumOpenMode::Write);
    package.deleteFromDatabase(db);
    db.commit();

    if (!package.getTovuCoexistenceCode().empty())
        package.cleanupTovuPayload();
}

void removeEmptyTempFolder(const JVProperty& properties)
{
    removeDriveTempFolder(removeTrailingSlash(properties.getExpandedProperty(L"INSTALLDIR")));
}
