#pragma once

#include "commands/JVCommand.h"
#include "core/xml/XMLParser.h"
#include "workflow/tasks/RunningTask.h"

#include <string>
#include <vector>

/// One INSTALL task: runs the commands of the package's manifest, stores how to undo and repeat them, and records the
/// package. A package that an update leaves as it is only takes over the records of the installed one.
class InstallHelper {
public:
    static void run(RunningTask& task);

private:
    explicit InstallHelper(RunningTask& task) : task_(task), package_(task.package()) {}

    void installFiles();
    void writeUninstallManifest();
    void undoUnrecordedFiles();
    XMLParser loadManifest() const;
    void populateCommandProperties();
    CommandList generateInstallCommands(const XMLParser& manifest);
    void executeCommands(const CommandList& commands);
    void recordSuccess(const JV::JVCommand& command);

    void takeOverFrom(const PackageInfo& installed, const std::wstring& manifestPath);
    void finish();

    RunningTask& task_;
    PackageInfo& package_;
    JVProperty properties_;
    std::vector<std::wstring> uninstallRecords_;
    std::vector<std::wstring> repairRecords_;
    bool hasUninstallManifest_ = false;
};
