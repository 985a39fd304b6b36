#include "commands/files/MoveCommands.h"

#include "commands/files/FileCommandFlags.h"
#include "core/sync/Clock.h"
#include "core/text/Strings.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TempFiles.h"
#include "platform/process/FileHolders.h"
#include "platform/system/ErrorText.h"

namespace JV {
namespace {

constexpr int kTimedAttempts = 5;
constexpr auto kPauseBetweenAttempts = 10s;

/// An installed file that waits in the temporary folder while its replacement is put in place.
/// Unless the replacement is committed, it goes back.
class DisplacedFile {
public:
    DisplacedFile(std::wstring home, LogChannel log) : home_(std::move(home)), log_(log) {}
    DisplacedFile(const DisplacedFile&) = delete;
    DisplacedFile& operator=(const DisplacedFile&) = delete;

    ~DisplacedFile()
    {
        const LastErrorGuard keepLastError;
        if (shelter_ && !MoveFileExW(shelter_->c_str(), home_.c_str(), kRestore))
            log_.warn(L"Could not move '%s' back to '%s'. Error: %d", *shelter_, home_, GetLastError());
    }

    bool moveAway()
    {
        shelter_ = moveFileToTemp(home_);
        if (shelter_)
            log_.debug(L"Copied destination file %s to temp location %s", home_, *shelter_);
        else
            log_.info(L"Move file from %s to temp failed.", home_);
        return shelter_.has_value();
    }

    /// A running program's file can be moved but not deleted. It is then left to the temporary folder's clean-up.
    void commit()
    {
        if (const auto shelter = std::exchange(shelter_, std::nullopt))
            FileUtils::DeleteFileAtPath(*shelter, true);
    }

private:
    static constexpr DWORD kRestore = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;

    std::wstring home_;
    std::optional<std::wstring> shelter_;
    LogChannel log_;
};

bool isMissing(const std::wstring& path)
{
    const LastErrorGuard keepLastError;
    return !existsAfterRepair(path);
}

/// True also when the two are one.
bool liesWithin(const std::wstring& path, const std::wstring& folder)
{
    const std::wstring inner = FileUtils::CanonicalPath(path);
    const std::wstring outer = FileUtils::CanonicalPath(folder);
    return startsWithNoCase(inner, outer) &&
           (inner.size() == outer.size() || outer.ends_with(L'\\') || inner[outer.size()] == L'\\');
}

} // namespace

// Without Overwrite, a repeated move would take the remains of a broken-off attempt for the finished job.
MoveCommand::MoveCommand(const wchar_t* name, CommandKind kind, std::wstring source, std::wstring target,
                         CommandFlags flags, FileOpFlags fileFlags)
    : JVCommand(name, kind), source_(std::move(source)), target_(std::move(target)), flags_(flags),
      fileFlags_(fileFlags | FileOpFlags::Overwrite)
{
}

bool MoveCommand::move() const
{
    return moveFileEx(source_, target_, fileFlags_);
}

bool MoveCommand::copy() const
{
    return copyPath(source_, target_, fileFlags_);
}

bool MoveCommand::copyInstead() const
{
    if (!copy())
        return false;
    removeSource();
    return true;
}

void MoveCommand::removeSource() const
{
    const LastErrorGuard keepLastError;
    if (liesWithin(target_, source_))
        return;
    const bool removed = FileUtils::IsDirectory(source_) ? deleteDirectoryTree(source_, FileOpFlags::RepairAccess)
                                                         : deleteFileEx(source_, FileOpFlags::RepairAccess);
    if (!removed)
        log().warn(L"Could not remove '%s' after copying it to '%s'. %s", source_, target_, win32ErrorText());
}

bool MoveCommand::tryOnce() const
{
    return (hasFlag(flags_, CommandFlags::PerUser) && copyInstead()) || move();
}

bool MoveCommand::keepMoving(const wchar_t* what) const
{
    for (int attempt = 1; attempt <= kTimedAttempts; ++attempt) {
        log().info(L"Move %s from %s to %s failed. Retrying...Attempt: %d %s", what, source_, target_, attempt,
                   win32ErrorText());
        Clock::current().pause(kPauseBetweenAttempts);
        if (move())
            return true;
    }
    return false;
}

CommandResult MoveCommand::diagnoseFailure(const std::wstring& folder)
{
    details().errorText = win32ErrorText();
    details().objectPath = target_;
    if (!isDirectoryOrCreatable(folder)) {
        log().warn(L"Destination path is file or already used \"%s\"", target_);
        return CommandResult::TargetUnusable;
    }
    for (const std::wstring& path : {target_, source_}) {
        if (isFileLocked(path)) {
            nameHolders(path);
            return CommandResult::FileInUse;
        }
    }
    return CommandResult::MoveFailed;
}

void MoveCommand::nameHolders(const std::wstring& path)
{
    const FileHolders holders = ProcessUtils::GetProcessesUsingPath(path).value_or(FileHolders());
    for (const auto& [file, process] : holders)
        log().warn(L"File %s locked with Process %s", file, process);
    if (!holders.empty())
        std::tie(details().objectPath, details().processInfo) = *holders.begin();
}

MoveFileCommand::MoveFileCommand(std::wstring source, std::wstring target, CommandFlags flags)
    : MoveCommand(L"MoveFileCommand", CommandKind::FileMove, std::move(source), std::move(target), flags,
                  accessRepairFor(flags))
{
}

CommandResult MoveFileCommand::execute()
{
    if (hasFlag(flags_, CommandFlags::MoveAtRestart))
        return moveAtRestart();

    // This runs for every file of a package, so the source is looked for only after a failure.
    if (tryOnce())
        return CommandResult::Success;
    if (isMissing(source_)) {
        log().warn(L"Unable to locate source file at \"%s\"", source_);
        return CommandResult::SourceMissing;
    }
    if (retryMove() || hasFlag(flags_, CommandFlags::PerUser))
        return CommandResult::Success;

    const CommandResult result = diagnoseFailure(getParentPath(target_));
    if (result != CommandResult::TargetUnusable) {
        log().warn(L"Unable to move file at \"%s\" to \"%s\" %s. Try setting correct permissions to the specified "
                   L"file/folder or parent folder, so that admin has rights to modify it.",
                   source_, target_, details().errorText);
    }
    return result;
}

CommandResult MoveFileCommand::moveAtRestart()
{
    log().debug(L"File move operation from '%s' to '%s' will be done at next reboot", source_, target_);
    if (MoveFileExW(source_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT))
        return CommandResult::Success;
    details() = {.objectPath = target_, .errorText = win32ErrorText(), .processInfo = L"File move at reboot"};
    return CommandResult::MoveFailed;
}

bool MoveFileCommand::retryMove() const
{
    if (keepMoving(L"file"))
        return true;

    DisplacedFile installed(target_, log());
    bool placed = false;
    if (existsAfterRepair(target_)) {
        log().info(L"Move file from %s to %s failed. Retrying by first moving destination to temp location", source_,
                   target_);
        placed = installed.moveAway() && move();
    }
    if (!placed && !copyFileInstead())
        return false;
    installed.commit();
    return true;
}

bool MoveFileCommand::copyFileInstead() const
{
    log().info(L"Retrying move file. Fallback to primitive copy from: %s to %s", source_, target_);
    if (FileUtils::utilCopySrcFileToDstFileEx(source_, target_, hasFlag(fileFlags_, FileOpFlags::RepairAccess))) {
        removeSource();
        return true;
    }
    log().info(L"Retrying move file. Fallback to copy from: %s to %s", source_, target_);
    return copyInstead();
}

MoveDirectoryCommand::MoveDirectoryCommand(std::wstring source, std::wstring target, CommandFlags flags)
    : MoveCommand(L"MoveDirectoryCommand", CommandKind::FolderMove, std::move(source), std::move(target), flags,
                  FileOpFlags::RepairAccess |
                      flagIf(hasFlag(flags, CommandFlags::UserPreference), FileOpFlags::GrantOnSource))
{
}

CommandResult MoveDirectoryCommand::execute()
{
    if (existsAfterRepair(target_))
        return merge();
    if (tryOnce() || retryMove() || hasFlag(flags_, CommandFlags::PerUser))
        return CommandResult::Success;

    const CommandResult result = diagnoseFailure(target_);
    if (result != CommandResult::TargetUnusable)
        log().warn(L"Failed to move directory '%s' to '%s'", source_, target_);
    return result;
}

CommandResult MoveDirectoryCommand::merge()
{
    log().info(L"Target directory already exists: Retrying move directory. Fallback to copy from: %s to %s", source_,
               target_);
    if (copyInstead())
        return CommandResult::Success;

    details() = {.objectPath = target_,
                 .errorText = win32ErrorText(),
                 .processInfo = L"MoveDirectory: Destination path already exists"};
    log().warn(L"Target directory already exists: '%s'", target_);
    return CommandResult::TargetUnusable;
}

bool MoveDirectoryCommand::retryMove() const
{
    if (keepMoving(L"directory"))
        return true;
    log().info(L"Retrying move directory. Fallback to copy from: %s to %s", source_, target_);
    if (copyInstead())
        return true;
    log().info(L"Retrying move directory. Fallback to primitive copy from: %s to %s", source_, target_);
    if (!FileUtils::utilCopySrcFolderToDstFolderEx(source_, target_))
        return false;
    removeSource();
    return true;
}

LocalizeFileNameCommand::LocalizeFileNameCommand(std::wstring source, std::wstring localizedPath, CommandFlags flags)
    : JVCommand(L"LocalizeFileNameCommand", CommandKind::LocalizeFileName), source_(std::move(source)),
      localizedPath_(std::move(localizedPath)), flags_(flags)
{
}

CommandResult LocalizeFileNameCommand::execute()
{
    if (!FileUtils::PathExists(source_)) {
        log().warn(L"Source path '%s' doesn't exists", source_);
        return CommandResult::SourceMissing;
    }

    // A file can change the case of its name. A folder would be merged into itself.
    const bool isFolder = FileUtils::IsDirectory(source_);
    if (isFolder ? !pathsDiffer(source_, localizedPath_) : source_ == localizedPath_)
        return CommandResult::Success;
    if (isFolder)
        return MoveDirectoryCommand(source_, localizedPath_, flags_).execute();
    return MoveFileCommand(source_, localizedPath_, flags_).execute();
}

} // namespace JV
