#include "platform/fs/FileUtils.h"

#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "platform/fs/DirectoryListing.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/StandardPath.h"
#include "platform/system/OSUtils.h"

namespace FileUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"FileUtils"};

constexpr struct {
    FolderId id;
    const wchar_t* name;
} kSpecialFolders[] = {
    {FolderId::MakerCommon, L"PATH_TYPE_QXF"},
    {FolderId::MakerCommon64, L"PATH_TYPE_QXF64"},
    {FolderId::MakerSharedAppData, L"PATH_TYPE_QXS"},
    {FolderId::MakerLocalAppData, L"PATH_TYPE_USF"},
    {FolderId::CommonFiles, L"PATH_TYPE_COMMON_FILES"},
    {FolderId::CommonFilesX86, L"PATH_TYPE_COMMON_FILES_X86"},
    {FolderId::Fonts, L"PATH_TYPE_FONTS"},
    {FolderId::ProgramFiles, L"PATH_TYPE_PROGRAM_FILES"},
    {FolderId::ProgramFilesX86, L"PATH_TYPE_PROGRAM_FILES_x86"},
    {FolderId::SharedAppData, L"PATH_TYPE_SHARED_APPDATA"},
    {FolderId::SharedDocuments, L"PATH_TYPE_SHARED_DOCUMENTS"},
    {FolderId::System, L"PATH_TYPE_SYSTEM32"},
    {FolderId::SystemX86, L"PATH_TYPE_SYSTEM_X86"},
    {FolderId::Temp, L"PATH_TYPE_TEMP"},
    {FolderId::UserHome, L"PATH_TYPE_USER_HOME"},
    {FolderId::UserLocalAppData, L"PATH_TYPE_USER_LOCAL_APPDATA"},
    {FolderId::Windows, L"PATH_TYPE_WINDOWS"},
    {FolderId::UserDocuments, L"PATH_TYPE_USER_DOCUMENTS"},
    {FolderId::UserRoamingAppData, L"PATH_TYPE_USER_ROAMING_APPDATA"},
};

/// Empty when the shell does not know the folder.
std::wstring canonicalFolder(FolderId id)
{
    const auto folder = OSUtils::GetFolderPathById(id);
    return folder ? CanonicalPath(*folder) : std::wstring();
}

bool isProtected(const std::wstring& path, const std::wstring& userHome)
{
    const std::wstring canonical = CanonicalPath(path);
    if (!StandardPath(canonical))
        kLog.warn(L"Path %s is a special path: no folder of a drive or a share", path);
    else if (IsVolumeRoot(canonical))
        kLog.warn(L"Path %s is a special path: Volume Root", path);
    else if (PathIsSystemFolderW(canonical.c_str(), 0))
        kLog.warn(L"Path %s is a special path: system folder", path);
    else if (equalsNoCase(canonical, userHome))
        kLog.warn(L"Path %s is a special path: user home folder", path);
    else
        return false;
    return true;
}

class FolderDeletion {
public:
    FolderDeletion(DeleteOptions options, std::vector<std::wstring>& failures) : options_(options), failures_(failures)
    {
    }

    bool deleteFolder(const std::wstring& folder)
    {
        if (!mayDelete(folder))
            return false;

        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            kLog.warn(L"Directory to delete not present at location '%s'", folder);
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return removeFolderLink(folder);
        if (options_.recursive)
            deleteContent(folder);
        return removeEmptyFolder(folder, attributes);
    }

private:
    bool mayDelete(const std::wstring& folder) const
    {
        if (folder.empty())
            kLog.warn(L"DeleteDirectoryAtPath: Path should not be empty.");
        else if (isProtected(folder, userHome_))
            kLog.warn(L"Directory to delete: %s is a special path, skipping.", folder);
        else
            return true;
        return false;
    }

    void deleteContent(const std::wstring& folder)
    {
        for (const DirectoryEntry& entry : listDirectory(folder).value_or(std::vector<DirectoryEntry>())) {
            const std::wstring path = JoinPath(folder, entry.name);
            if (entry.isFolder()) {
                deleteFolder(path);
            } else if (!DeleteFileAtPath(path, options_.clearReadOnly)) {
                kLog.warn(L"File %s failed to delete", path);
                failures_.push_back(path);
            }
        }
    }

    bool removeFolderLink(const std::wstring& link)
    {
        if (removeLink(link))
            return true;
        kLog.info(L"Failed to remove directory %s Error %d", link, GetLastError());
        failures_.push_back(L"RemoveDirectoryFailed:" + link);
        return false;
    }

    bool removeEmptyFolder(const std::wstring& folder, DWORD attributes)
    {
        if (options_.clearReadOnly && (attributes & FILE_ATTRIBUTE_READONLY)) {
            kLog.debug(L"Directory '%s' is with read-only. Its attribute is: '%d'. UnSetting its read-only attr and "
                       L"retry deleting",
                       folder, attributes);
            SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        if (RemoveDirectoryW(folder.c_str()))
            return true;
        kLog.info(L"Failed to remove directory %s Error %d", folder, GetLastError());
        failures_.push_back(L"RemoveDirectoryFailed:" + folder);
        return false;
    }

    DeleteOptions options_;
    std::vector<std::wstring>& failures_;
    std::wstring userHome_ = canonicalFolder(FolderId::UserHome);
};

void collectFiles(const std::wstring& folder, std::wstring_view suffix, bool recursive,
                  std::vector<std::wstring>& files)
{
    for (const DirectoryEntry& entry : listDirectory(folder).value_or(std::vector<DirectoryEntry>())) {
        if (entry.isFolder()) {
            if (recursive)
                collectFiles(JoinPath(folder, entry.name), suffix, recursive, files);
        } else if (entry.name.size() > suffix.size() && entry.name.ends_with(suffix)) {
            files.push_back(JoinPath(folder, entry.name));
        }
    }
}

} // namespace

SpecialPaths::SpecialPaths()
{
    for (const auto& folder : kSpecialFolders)
        folders_.emplace_back(canonicalFolder(folder.id), folder.name);
}

bool SpecialPaths::contains(const std::wstring& path, std::uint32_t attributes) const
{
    const std::wstring canonical = CanonicalPath(path);
    if (IsVolumeRoot(canonical)) {
        kLog.debug(L"IsZervaSpecialPath: Path %s is a special path: Volume Root", path);
        return true;
    }
    // Unreadable attributes have every bit set.
    if (attributes & FILE_ATTRIBUTE_SYSTEM) {
        kLog.debug(L"IsZervaSpecialPath: Path %s is a system atribute path: ", path);
        return true;
    }
    for (const auto& [folder, name] : folders_) {
        if (equalsNoCase(canonical, folder)) {
            kLog.debug(L"IsZervaSpecialPath: Path %s is a special path: %s", path, name);
            return true;
        }
    }
    return false;
}

bool IsZervaSpecialPath(const std::wstring& path)
{
    return SpecialPaths().contains(path, GetFileAttributesW(path.c_str()));
}

bool IsProtectedFolder(const std::wstring& path)
{
    return isProtected(path, canonicalFolder(FolderId::UserHome));
}

bool CreateDirectoryAtPath(const std::wstring& path)
{
    if (PathExists(path))
        return IsDirectory(path);

    const int result = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    const bool raceWasLost = (result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS) && IsDirectory(path);
    if (result == ERROR_SUCCESS || raceWasLost)
        return true;
    kLog.error(L"SHCreateDirectoryEx failed. Error: %d", result);
    SetLastError(result);
    return false;
}

bool DeleteDirectoryAtPath(const std::wstring& folder, std::vector<std::wstring>& failures, DeleteOptions options)
{
    // With a trailing separator, a link would be taken for the folder that it points to.
    const bool deleted =
        FolderDeletion(options, failures).deleteFolder(IsVolumeRoot(folder) ? folder : NormalizePath(folder));
    if (deleted && options.logSuccess)
        kLog.info(L"Successfully deleted directory from path: %s. Recursive: %d", folder, options.recursive);
    return deleted;
}

bool DeleteDirectory(const std::wstring& folder, DeleteOptions options)
{
    std::vector<std::wstring> failures;
    return DeleteDirectoryAtPath(folder, failures, options);
}

std::vector<std::wstring> GetFilesInDirectory(const std::wstring& folder, std::wstring_view extension, bool recursive)
{
    std::vector<std::wstring> files;
    collectFiles(folder, concat(extension.starts_with(L'.') ? L"" : L".", extension), recursive, files);
    return files;
}

} // namespace FileUtils
