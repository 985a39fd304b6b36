#include "commands/files/PlannedFolders.h"

#include "commands/files/CreateDirectoryCommand.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"JVUtils"};

bool hasParent(const std::wstring& folder)
{
    return pathsDiffer(getParentPath(folder), folder);
}

} // namespace

bool PlannedFolders::canMoveWholeFolder(const std::wstring& folder) const
{
    return !folders_.contains(folder) && !FileUtils::PathExists(folder);
}

bool PlannedFolders::isMissing(const std::wstring& folder) const
{
    return !folders_.contains(folder) && !existsAfterRepair(folder);
}

void PlannedFolders::planTargetFolder(const std::wstring& folder)
{
    for (std::wstring level = folder; isMissing(level) && hasParent(level); level = getParentPath(level))
        folders_.insert(level);
}

void PlannedFolders::createDirectoryCommands(const std::wstring& folder, CommandList& commands, CommandFlags flags)
{
    std::vector<std::wstring> missing;
    std::wstring level = folder;
    for (; isMissing(level); level = getParentPath(level)) {
        // An absent drive or an unresolved token: creating the latter would litter the client's current folder.
        if (!hasParent(level))
            return;
        missing.insert(missing.begin(), level);
        if (hasFlag(flags, CommandFlags::NoParentFolders))
            break;
    }
    if (FileUtils::PathExists(level) && !FileUtils::IsDirectory(level))
        kLog.warn(L"The path \"%s\" already exists and is not a directory, Please rename or delete and retry", level);

    for (const std::wstring& path : missing) {
        append<JV::CreateDirectoryCommand>(commands, path, flags);
        folders_.insert(path);
    }
}
