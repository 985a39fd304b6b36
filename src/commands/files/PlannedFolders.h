#pragma once

#include "commands/JVCommand.h"

#include <set>
#include <string>

/// The folders that are not on the disk yet, but will be once the commands generated so far have run.
class PlannedFolders {
public:
    /// True when the folder neither exists nor is planned, so that one move can put all its content in place.
    bool canMoveWholeFolder(const std::wstring& folder) const;

    /// Notes the folder and its ancestors, as far as they are missing.
    void planTargetFolder(const std::wstring& folder);

    /// Appends a command for each missing level, parents first, and plans them. None when not even the root exists.
    void createDirectoryCommands(const std::wstring& folder, CommandList& commands, CommandFlags flags);

private:
    bool isMissing(const std::wstring& folder) const;

    std::set<std::wstring> folders_;
};
