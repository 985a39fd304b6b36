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
    std::vector<std::wstring> plannedUninstallRecords(const CommandList& commands) const;
    void writeUninstallManifest(const std::vector<std::wstring>& records);
    void undoUnrecordedFiles();
    XMLParser loadManifest() const;
    void populateCommandProperties();
    CommandList generateInstallCommands(const XMLParser& manifest);
    void executeCommands(const CommandList& commands);
    void recordSuccess(const JV::JVCommand& command);
    std::wstring withInstallDirToken(const std::wstring& element) const;

    void takeOverFrom(const PackageInfo& installed, const std::wstring& manifestPath);
    void finish();

    RunningTask& task_;
    PackageInfo& package_;
    JVProperty properties_;
    std::vector<std::wstring> uninstallRecords_;
    std::vector<std::wstring> repairRecords_;
    bool hasPlacedFiles_ = false; ///< Or may have: its commands have begun.
};
