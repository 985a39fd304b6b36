#include "platform/fs/FileOperations.h"

#include "core/FileIO.h"
#include "core/text/Strings.h"
#include "platform/fs/DirectoryListing.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/FileIdentity.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"

#include <algorithm>

namespace {

bool failWith(DWORD error)
{
    SetLastError(error);
    return false;
}

template <typename Step>
bool attempt(FileOpFlags flags, const std::wstring& pathToRepair, Step step)
{
    return hasFlag(flags, FileOpFlags::RepairAccess) ? withAccessRepair(pathToRepair, step) : step();
}

bool copyTree(const FolderTrail& source, const std::wstring& target)
{
    // Listed before the target is made, which may lie within the source.
    const auto entries = listDirectory(source.folder());
    if (!entries)
        return source.isStart() && isPathMissing(source.folder()) && ensureDirectory(target);

    return ensureDirectory(target) && std::ranges::all_of(*entries, [&](const DirectoryEntry& entry) -> bool {
               const std::wstring from = appendPath(source.folder(), entry.name);
               const std::wstring to = appendPath(target, entry.name);
               if (!entry.isFolder())
                   return CopyFileW(from.c_str(), to.c_str(), FALSE);
               const FolderTrail inner(source, from, entry);
               return inner.isLoop() || copyTree(inner, to);
           });
}

void deleteContent(const std::wstring& folder, FileOpFlags flags)
{
    for (const DirectoryEntry& entry : listDirectory(folder).value_or(std::vector<DirectoryEntry>())) {
        const std::wstring path = appendPath(folder, entry.name);
        if (entry.isReparsePoint()) {
            removeLink(path);
        } else if (!entry.isFolder()) {
            deleteFileEx(path, flags);
        } else {
            deleteContent(path, flags);
            removeEmptyDirectory(path, flags);
        }
    }
}

} // namespace

bool fileExists(const std::wstring& path, FileOpFlags flags)
{
    if (hasFlag(flags, FileOpFlags::RepairAccess))
        return existsAfterRepair(path);
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() == ERROR_ACCESS_DENIED;
}

bool isPathMissing(const std::wstring& path)
{
    const LastErrorGuard keepLastError;
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
           (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
}

bool isDirectoryOrCreatable(const std::wstring& path)
{
    // Unreadable attributes have every bit set.
    if (existsAfterRepair(path))
        return GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY;
    const std::wstring parent = getParentPath(path);
    return !pathsDiffer(parent, path) || isDirectoryOrCreatable(parent);
}

bool isFileLocked(const std::wstring& path)
{
    const auto opensAlone = [&](DWORD access) {
        constexpr DWORD kNoSharing = 0;
        return static_cast<bool>(openFile(path, access, kNoSharing, OPEN_EXISTING));
    };
    // A running program can still be opened for reading.
    return existsAfterRepair(path) && !(opensAlone(GENERIC_READ) && opensAlone(GENERIC_READ | GENERIC_WRITE)) &&
           GetLastError() == ERROR_SHARING_VIOLATION;
}

bool copyFileEx(const std::wstring& source, const std::wstring& target, FileOpFlags flags)
{
    return attempt(flags, getContainingFolder(target),
                   [&] { return CopyFileW(source.c_str(), target.c_str(), !hasFlag(flags, FileOpFlags::Overwrite)); });
}

bool copyDirectoryTree(const std::wstring& source, const std::wstring& target)
{
    return copyTree(FolderTrail(source), target);
}

bool copyPath(const std::wstring& source, const std::wstring& target, FileOpFlags flags)
{
    return FileUtils::IsDirectory(source) ? copyDirectoryTree(source, target) : copyFileEx(source, target, flags);
}

bool createDirectoryTree(const std::wstring& folder, FileOpFlags flags)
{
    if (existsAfterRepair(folder))
        return failWith(ERROR_ALREADY_EXISTS);

    const std::wstring absolute = getPathErrorType(folder) == PathErrorType::NoDrive ? getFullPath(folder) : folder;
    return attempt(flags, getContainingFolder(absolute), [&] {
        const int result = SHCreateDirectoryExW(nullptr, absolute.c_str(), nullptr);
        SetLastError(result);
        return result == ERROR_SUCCESS;
    });
}

bool ensureDirectory(const std::wstring& folder)
{
    if (createDirectoryTree(folder, FileOpFlags::RepairAccess))
        return true;
    const LastErrorGuard keepLastError;
    return fileExists(folder) && isDirectoryOrCreatable(folder);
}

bool removeEmptyDirectory(const std::wstring& folder, FileOpFlags flags)
{
    return attempt(flags, getContainingFolder(folder), [&] {
        if (RemoveDirectoryW(folder.c_str()))
            return true;
        const LastErrorGuard keepLastError;
        if (GetLastError() == ERROR_ACCESS_DENIED)
            SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        return false;
    });
}

bool deleteFileEx(const std::wstring& file, FileOpFlags flags)
{
    if (hasFlag(flags, FileOpFlags::ResetAttributes | FileOpFlags::RepairAccess) &&
        !SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL))
        return false;
    return attempt(flags, file, [&] { return DeleteFileW(file.c_str()); });
}

bool deleteDirectoryTree(const std::wstring& folder, FileOpFlags flags)
{
    // With a trailing separator, a link would be taken for the folder that it points to.
    const std::wstring bare = FileUtils::NormalizePath(folder);
    if (FileUtils::IsVolumeRoot(FileUtils::CanonicalPath(bare)))
        return failWith(bare.empty() ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);

    if (FileUtils::GetReparsePointState(bare, false) != ReparsePointState::None)
        return removeLink(bare);
    deleteContent(bare, flags);
    return removeEmptyDirectory(bare, flags);
}

bool removeLink(const std::wstring& link)
{
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const UniqueFile file =
        openFile(link, DELETE, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!file || !GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return failWith(ERROR_NOT_A_REPARSE_POINT);
    FILE_DISPOSITION_INFO disposition{.DeleteFile = TRUE};
    return SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

bool removeJunkFiles(const std::wstring& folder)
{
    constexpr std::size_t kMostEntries = 3;
    const auto entries = listDirectory(folder);
    if (!entries || entries->size() > kMostEntries)
        return true;

    bool deleted = true;
    const auto remove = [&](const std::wstring& name) {
        deleted = deleteFileEx(appendPath(folder, name), FileOpFlags::ResetAttributes);
    };
    std::vector<std::wstring> left;
    for (const DirectoryEntry& entry : *entries) {
        if (deleted && (entry.name == L".DS_Store" || entry.name == L"Thumbs.db"))
            remove(entry.name);
        else
            left.push_back(entry.name);
    }
    if (left.size() == 1 && equalsNoCase(left.front(), L"desktop.ini"))
        remove(left.front());
    return deleted;
}
