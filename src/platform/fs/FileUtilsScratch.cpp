#include "core/text/Strings.h"
#include "platform/fs/DirectoryListing.h"
#include "platform/fs/FileUtils.h"

#include <cstdint>
#include <optional>

namespace FileUtils {
namespace {

/// Below this, a path costs no more than a few steps of a tree's walk, so that such folders keep their place.
constexpr int kDeepestKept = 8;

struct Folder {
    std::wstring path;
    int depth = 0; ///< Below the root.
};

/// Empty when the folder cannot be moved.
std::optional<std::wstring> moveBelow(const std::wstring& root, const std::wstring& folder, std::uint64_t& serial)
{
    for (;;) {
        std::wstring target = JoinPath(root, concat(L"~", std::to_wstring(++serial)));
        if (MoveFileW(folder.c_str(), target.c_str()))
            return target;
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
            return std::nullopt;
    }
}

void addSubfolders(const Folder& folder, std::vector<Folder>& folders)
{
    for (const DirectoryEntry& entry : listDirectory(folder.path).value_or(std::vector<DirectoryEntry>())) {
        // A link goes as it is, wherever it lies.
        if (entry.isFolder() && !entry.isReparsePoint())
            folders.push_back({JoinPath(folder.path, entry.name), folder.depth + 1});
    }
}

/// Moves every folder that lies deeper than kDeepestKept up to right below the root. One that cannot be moved stays.
void flatten(const std::wstring& root)
{
    std::uint64_t serial = 0;
    std::vector<Folder> folders;
    addSubfolders({root, 0}, folders);
    for (std::size_t next = 0; next < folders.size(); ++next) {
        Folder folder = folders[next];
        if (folder.depth > kDeepestKept) {
            if (std::optional<std::wstring> moved = moveBelow(root, folder.path, serial))
                folder = {std::move(*moved), 1};
        }
        addSubfolders(folder, folders);
    }
}

} // namespace

bool DeleteScratchFolder(const std::wstring& folder)
{
    const std::wstring root = NormalizePath(folder);
    // Nothing is moved in a folder that a deletion refuses, nor behind a link, of which only the link goes.
    if (IsDirectory(root) && !IsProtectedFolder(root) && GetReparsePointState(root, true) == ReparsePointState::None)
        flatten(root);
    return DeleteDirectory(root, {.recursive = true, .clearReadOnly = true});
}

} // namespace FileUtils
