#pragma once

#include "commands/JVCommand.h"
#include "platform/system/Wow64.h"
#include "workflow/tasks/RunningTask.h"

#include <optional>
#include <string>

// The steps that installing, uninstalling, rolling back and repairing a package have in common.

/// A 64-bit package works on the real system folders.
Wow64FsRedirection redirectionFor(const PackageInfo& package);

/// True for a package that is added while its product is in use, and so is not held up by the product's programs.
bool isInstalledInBackground(const PackageInfo& package);

/// When one of the product's programs runs, waits for the user and throws JV::RException. It ends no program.
void holdForConflictingProcesses(RunningTask& task, const LogChannel& log);

/// Leaves out the secrets.
void logProperties(const JVProperty& properties, const LogChannel& log);

/// Runs them all: a failure is only a warning, since what is left undone would stay so for good.
void executeStoredCommands(const CommandList& commands, RunningTask& task, const LogChannel& log);

/// The same for an uninstall manifest. False when the package's files must stay, because the older installer's products
/// still use them.
bool executeUninstallCommands(const CommandList& commands, const JVProperty& properties, RunningTask& task,
                              const LogChannel& log);

/// Runs the package's stored uninstall manifest, or the one whose text is given, and deletes its stored manifests, so
/// that nothing that its install did is left. Its records are not touched. Each failure is only a warning.
void undoInstall(RunningTask& task, const LogChannel& log, const std::optional<std::wstring>& manifestXml = {});

/// In one transaction. Throws Status::DatabaseError.
void deletePackageRecords(const PackageInfo& package);

/// Removes the folder of the work folders from the product's drive, if nobody uses it.
void removeEmptyTempFolder(const JVProperty& properties);
