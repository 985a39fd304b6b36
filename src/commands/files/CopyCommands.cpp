#include "commands/files/CopyCommands.h"

#include "commands/files/FileCommandFlags.h"
#include "commands/manifest/RecordBuilder.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TempFiles.h"
#include "platform/process/FileHolders.h"
#include "platform/system/ErrorText.h"

namespace JV {

CopyFileCommand::CopyFileCommand(std::wstring source, std::wstring target, CommandFlags flags, bool targetExisted)
    : JVCommand(L"CopyFileCommand", CommandKind::FileCopy), source_(std::move(source)), target_(std::move(target)),
      flags_(flags), targetExisted_(targetExisted)
{
}

CommandResult CopyFileCommand::execute()
{
    log().debug(L"Copying file \"%s\" to \"%s\"", source_, target_);
    createDirectoryTree(getParentPath(target_), accessRepairFor(flags_));

    const FileOpFlags fileFlags =
        accessRepairFor(flags_) | flagIf(hasFlag(flags_, CommandFlags::Overwrite), FileOpFlags::Overwrite);
    const bool copied = (hasFlag(flags_, CommandFlags::CopyThroughTemp) && copyThroughTemp()) ||
                        copyFileEx(source_, target_, fileFlags);
    const CommandResult result = copied ? CommandResult::Success : reportFailure();
    log().debug(L"Copied");
    return result;
}

/// A target that exists stays as it is.
bool CopyFileCommand::copyThroughTemp() const
{
    const auto temporary = copyFileToTemp(source_);
    if (!temporary)
        return false;
    log().debug(L"Copying file \"%s\" to \"%s\" via \"%s\"", source_, target_, *temporary);
    return moveFileEx(*temporary, target_, FileOpFlags::None);
}

CommandResult CopyFileCommand::reportFailure()
{
    const std::wstring errorText = win32ErrorText();
    log().warn(L"Unable to copy file from \"%s\" to \"%s\" %s.", source_, target_, errorText);
    if (targetExisted_)
        return CommandResult::Success;

    details().objectPath = target_;
    details().errorText = errorText;
    if (!isFileLocked(target_))
        return CommandResult::CopyFailed;
    if (const auto holders = ProcessUtils::GetProcessesUsingPath(target_); holders && !holders->empty())
        details().processInfo = holders->begin()->second;
    return CommandResult::FileInUse;
}

std::wstring CopyFileCommand::getUninstallXml() const
{
    return deleteFileRecord(target_, flags_);
}

BlindCopyCommand::BlindCopyCommand(std::wstring source, std::wstring target, CommandFlags flags)
    : JVCommand(L"BlindCopyCommand", CommandKind::FileCopy), source_(std::move(source)), target_(std::move(target)),
      flags_(flags)
{
}

CommandResult BlindCopyCommand::execute()
{
    log().debug(L"Copying file \"%s\" to \"%s\"", source_, target_);
    createDirectoryTree(getParentPath(target_), FileOpFlags::RepairAccess);
    if (!FileUtils::CopyFileFromSourceToDestination(source_, target_))
        log().warn(L"Unable to copy file from \"%s\" to \"%s\" %s", source_, target_, win32ErrorText());
    log().debug(L"Copied");
    return CommandResult::Success;
}

std::wstring BlindCopyCommand::getUninstallXml() const
{
    return deleteFileRecord(target_, flags_);
}

} // namespace JV
