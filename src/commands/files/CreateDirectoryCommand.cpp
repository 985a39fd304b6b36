#include "commands/files/CreateDirectoryCommand.h"

#include "commands/files/FileCommandFlags.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/Paths.h"
#include "platform/system/ErrorText.h"

namespace JV {
namespace {

/// Unreadable attributes have every bit set, so such a path passes for a folder.
bool isFile(const std::wstring& path)
{
    return !(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

CreateDirectoryCommand::CreateDirectoryCommand(std::wstring folder, CommandFlags flags)
    : JVCommand(L"CreateDirectoryCommand", CommandKind::FolderCreate), folder_(std::move(folder)), flags_(flags)
{
}

CommandResult CreateDirectoryCommand::execute()
{
    if (createDirectoryTree(folder_, accessRepairFor(flags_))) {
        log().debug(L"Created");
        return CommandResult::Success;
    }

    const DWORD error = GetLastError();
    if (existsAfterRepair(folder_)) {
        if (!isFile(folder_)) {
            log().debug(L"Skip: Directory already exists : \"%s\"", folder_);
            return CommandResult::Success;
        }
        log().warn(L"Unable to create directory as the path \"%s\". This already exists and is not a directory. "
                   L"Please rename/delete and retry",
                   folder_);
        return failForFile(error, L"Path already exists, but is not a directory");
    }

    log().warn(L"Unable to create directory \"%s\". Last Error: %d. Try setting correct permissions to the specified "
               L"file/folder or parent folder, so that admin has rights to modify it.",
               folder_, error);
    const std::wstring parent = getParentPath(folder_);
    if (!existsAfterRepair(parent) || !isFile(parent))
        return CommandResult::Success;
    log().warn(L"The path \"%s\" already exists and is not a directory, cannot create path \"%s\", Please "
               L"rename/delete \"%s\" and retry",
               parent, folder_, parent);
    return failForFile(error, L"Parent path already exists, but is not a directory");
}

CommandResult CreateDirectoryCommand::failForFile(DWORD error, const wchar_t* reason)
{
    details() = {.objectPath = folder_, .errorText = win32ErrorText(error), .processInfo = reason};
    return CommandResult::TargetUnusable;
}

} // namespace JV
