#include "platform/fs/FileOperations.h"

#include "core/ScopeExit.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TempFiles.h"

namespace {

bool moveReplacing(const std::wstring& source, const std::wstring& target)
{
    return MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
}

bool rename(const std::wstring& from, const std::wstring& to)
{
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
}

/// The folder and those of its ancestors that are not there, innermost first.
std::vector<std::wstring> missingFolders(std::wstring folder)
{
    std::vector<std::wstring> missing;
    while (!existsAfterRepair(folder) && (missing.empty() || folder.size() < missing.back().size())) {
        missing.push_back(folder);
        folder = getContainingFolder(folder);
    }
    return missing;
}

/// For a target that refuses to be replaced. It waits under another name until the source has taken its place.
bool replaceStubbornFile(const std::wstring& source, const std::wstring& target)
{
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (!SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL))
        return false;
    ScopeExit restoreAttributes([&] { SetFileAttributesW(target.c_str(), attributes); });

    const auto aside = makeUniqueTempName(getContainingFolder(target));
    if (!aside || !withAccessRepair(target, [&] { return rename(target, *aside); }))
        return false;
    ScopeExit putBack([&] { rename(*aside, target); });
    if (!moveReplacing(source, target))
        return false;

    if (!deleteFileEx(*aside, FileOpFlags::RepairAccess)) {
        // A running program can be renamed but not deleted, and the caller must learn that the target is in use.
        if (const LastErrorGuard keepLastError; rename(target, source))
            return false;
        MoveFileExW(aside->c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    putBack.dismiss();
    restoreAttributes.dismiss();
    return true;
}

bool copyThenDelete(const std::wstring& source, const std::wstring& target, FileOpFlags flags)
{
    if (!FileUtils::IsDirectory(source)) {
        if (!copyFileEx(source, target, flags))
            return false;
        deleteFileEx(source, flags);
        return true;
    }

    // Half a copy would pass for the finished move at the next attempt.
    const bool targetIsNew = isPathMissing(target);
    if (!copyDirectoryTree(source, target)) {
        const LastErrorGuard keepLastError;
        if (targetIsNew)
            deleteDirectoryTree(target, flags);
        return false;
    }
    deleteDirectoryTree(source, flags);
    return true;
}

bool moveDespiteDenial(const std::wstring& source, const std::wstring& target, FileOpFlags flags)
{
    DWORD error = ERROR_ACCESS_DENIED;
    if (grantAdministratorsAccess(hasFlag(flags, FileOpFlags::GrantOnSource) ? source : getContainingFolder(target))) {
        if (moveReplacing(source, target))
            return true;
        error = GetLastError();
    }

    const auto sourceRoot = findRootPath(source);
    const auto targetRoot = findRootPath(target);
    if (sourceRoot && targetRoot) {
        if (pathsDiffer(*sourceRoot, *targetRoot))
            return copyThenDelete(source, target, flags);
        if (existsAfterRepair(target) && !FileUtils::IsDirectory(source) && !FileUtils::IsDirectory(target))
            return replaceStubbornFile(source, target);
    }
    SetLastError(error);
    return false;
}

} // namespace

bool moveFileEx(const std::wstring& source, const std::wstring& target, FileOpFlags flags)
{
    if (!hasFlag(flags, FileOpFlags::Overwrite) && existsAfterRepair(target))
        return true;
    if (!existsAfterRepair(source))
        return false;

    std::vector<std::wstring> created = missingFolders(getContainingFolder(target));
    if (!created.empty() && !createDirectoryTree(created.front(), FileOpFlags::RepairAccess))
        created.clear();

    if (moveReplacing(source, target) ||
        (GetLastError() == ERROR_ACCESS_DENIED && hasFlag(flags, FileOpFlags::RepairAccess) &&
         moveDespiteDenial(source, target, flags)))
        return true;

    const LastErrorGuard keepLastError;
    for (const std::wstring& folder : created)
        removeEmptyDirectory(folder, FileOpFlags::None);
    return false;
}
