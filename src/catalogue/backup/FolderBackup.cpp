#include "catalogue/backup/FolderBackup.h"

#include "catalogue/product/ExtractDirectory.h"
#include "core/Exceptions.h"
#include "core/ScopeExit.h"
#include "core/log/LogChannel.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/fs/PermissionCopy.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"ApplicationManager"};

CopyOutcome restoreFile(const std::wstring& file, const std::wstring& copyFolder)
{
    FileUtils::CreateDirectoryAtPath(getParentPath(file));
    return copyFileWithPermissions(FileUtils::JoinPath(copyFolder, FileUtils::GetFileName(file)), file);
}

CopyOutcome restoreFolder(const std::wstring& folder, const std::wstring& copyFolder)
{
    // The update may have removed the folder, and it must be there to get its permissions back.
    if (FileUtils::CreateDirectoryAtPath(folder))
        FileUtils::CopySecurityDescriptor(copyFolder, folder);
    return copyDirectoryWithPermissions(copyFolder, removeTrailingSlash(folder), {.continueOnError = true});
}

} // namespace

FolderBackup::~FolderBackup()
{
    discard();
}

bool FolderBackup::add(const std::wstring& path, const std::wstring& copyFolder, const RunState& state)
{
    ScopeExit discardCopy([&] { deleteWorkFolder(copyFolder); });
    if (copies_.contains(path) || !FileUtils::PathExists(path))
        return false;

    const bool isFile = !FileUtils::IsDirectory(path);
    if (!isFile)
        FileUtils::CopySecurityDescriptor(path, copyFolder);

    kLog.info(L"Backingup Folder %s at location %s", path, copyFolder);
    const CopyOutcome outcome = copyPathWithPermissions(removeTrailingSlash(path), copyFolder,
                                                        {.shouldStop = [&] { return state.isCancelled(); }});
    if (!outcome) {
        kLog.error(L"Failed to backup folder %s with error %s, aborting installation.", path, outcome.errorText);
        throw JV::CException(outcome.errorText, Status::BackupFailed);
    }
    if (state.isCancelled())
        return false;

    copies_.emplace(path, Copy{copyFolder, isFile});
    discardCopy.dismiss();
    return true;
}

void FolderBackup::adopt(const std::wstring& path, const std::wstring& copyFolder, bool isOfFile)
{
    copies_.emplace(path, Copy{copyFolder, isOfFile});
}

void FolderBackup::discard()
{
    for (const auto& [path, copy] : copies_)
        deleteWorkFolder(copy.folder);
    copies_.clear();
}

std::wstring FolderBackup::restore()
{
    std::wstring errors;
    for (auto entry = copies_.begin(); entry != copies_.end();) {
        const auto& [path, copy] = *entry;
        kLog.info(L"Rollback Folder %s at location %s", path, copy.folder);
        const CopyOutcome outcome = copy.isOfFile ? restoreFile(path, copy.folder) : restoreFolder(path, copy.folder);
        if (outcome) {
            ++entry;
        } else {
            kLog.error(L"Failed to rollback folder %s with error %s. ", path, outcome.errorText);
            errors += outcome.errorText;
            entry = copies_.erase(entry);
        }
    }
    return errors;
}
