#include "platform/fs/DirectoryListing.h"

#include "core/Handles.h"
#include "platform/fs/FileUtils.h"

std::optional<std::vector<DirectoryEntry>> listDirectory(std::wstring_view folder, std::wstring_view pattern)
{
    // An empty path would list the current folder, which is never what a caller means.
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }

    std::vector<DirectoryEntry> entries;
    WIN32_FIND_DATAW found;
    const UniqueFind search(FindFirstFileExW(FileUtils::JoinPath(folder, pattern).c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0));
    if (!search)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional(entries) : std::nullopt;

    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back({std::wstring(name), found.dwFileAttributes});
    } while (FindNextFileW(search.get(), &found));

    if (GetLastError() != ERROR_NO_MORE_FILES)
        return std::nullopt;
    return entries;
}
