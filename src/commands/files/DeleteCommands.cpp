#include "commands/files/DeleteCommands.h"

#include "commands/manifest/RecordBuilder.h"
#include "platform/fs/DirectoryListing.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/system/ErrorText.h"

namespace JV {

DeleteFileCommand::DeleteFileCommand(std::wstring path)
    : JVCommand(L"DeleteFileCommand", CommandKind::FileDelete), path_(std::move(path))
{
}

CommandResult DeleteFileCommand::execute()
{
    // This runs for every file of a package, and nearly all of them go at the first call.
    const bool wentAtOnce = DeleteFileW(path_.c_str());
    if (!wentAtOnce && !existsAfterRepair(path_)) {
        log().debug(L"File '%s' to be deleted is not present", path_);
        return CommandResult::Success;
    }

    log().debug(L"Deleting file at \"%s\".", path_);
    if (!wentAtOnce && !(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL) && DeleteFileW(path_.c_str())))
        log().warn(L"Unable to delete file at \"%s\". %s", path_, win32ErrorText());
    return CommandResult::Success;
}

DeleteDirectoryCommand::DeleteDirectoryCommand(std::wstring path, DeleteDepth depth)
    : JVCommand(L"DeleteDirectoryCommand", CommandKind::FolderDelete), path_(std::move(path)), depth_(depth)
{
}

CommandResult DeleteDirectoryCommand::execute()
{
    log().debug(L"Deleting directory \"%s\" %sRecursive", path_, depth_ == DeleteDepth::Recursive ? L"" : L"Non-");
    if (!existsAfterRepair(path_)) {
        log().debug(L"Directory '%s' to be deleted is not present", path_);
        return CommandResult::Success;
    }

    removeJunkFiles(path_);
    if (!remove() && GetLastError() != ERROR_DIR_NOT_EMPTY) {
        log().warn(L"Unable to delete directory \"%s\". %s. Check and correct folder & parent directory permissions "
                   L"and then try again.",
                   path_, win32ErrorText());
        return CommandResult::FolderDeleteFailed;
    }
    log().debug(L"Deleted");
    return CommandResult::Success;
}

bool DeleteDirectoryCommand::remove() const
{
    if (depth_ == DeleteDepth::Recursive)
        return deleteDirectoryTree(path_, FileOpFlags::RepairAccess);

    // Removal alone is no test: it would take away a junction whose folder is still in use.
    const bool isLink = FileUtils::GetReparsePointState(path_, false) != ReparsePointState::None;
    auto entries = listDirectory(path_);
    if (entries && !isLink && depth_ == DeleteDepth::OnlyIfEmptyButForLinks) {
        std::erase_if(*entries, [&](const DirectoryEntry& entry) {
            return entry.isReparsePoint() && removeLink(appendPath(path_, entry.name));
        });
    }
    if (entries && entries->empty())
        return isLink ? removeLink(path_) : removeEmptyDirectory(path_, FileOpFlags::RepairAccess);
    log().debug(L"Unable to delete directory \"%s\" as it is not empty.", path_);
    SetLastError(ERROR_DIR_NOT_EMPTY);
    return false;
}

InstallUserPrefCommand::InstallUserPrefCommand(std::wstring path)
    : JVCommand(L"InstallUserPrefCommand", CommandKind::InstallUserPref), path_(std::move(path))
{
}

std::wstring InstallUserPrefCommand::getUninstallXml() const
{
    return deleteFileRecord(path_, CommandFlags::UserPreference);
}

} // namespace JV
