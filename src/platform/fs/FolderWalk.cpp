#include "platform/fs/FolderWalk.h"

#include "platform/fs/DirectoryListing.h"
#include "platform/fs/FileIdentity.h"
#include "platform/fs/Paths.h"

namespace {

VisitResult walk(const FolderTrail& trail, const FolderVisitor& visit, WalkDepth depth)
{
    const auto entries = listDirectory(trail.folder());
    if (!entries)
        return VisitResult::Continue;

    for (const DirectoryEntry& entry : *entries) {
        const std::wstring path = appendPath(trail.folder(), entry.name);
        const VisitKind kind = entry.isReparsePoint() ? VisitKind::Link
                               : entry.isFolder()     ? VisitKind::Folder
                                                      : VisitKind::File;
        VisitResult result = visit(path, kind);
        if (result == VisitResult::Continue && entry.isFolder() && depth == WalkDepth::Recursive) {
            if (const FolderTrail inner(trail, path, entry); !inner.isLoop())
                result = walk(inner, visit, depth);
        }
        if (result == VisitResult::Stop)
            return result;
    }
    return visit(trail.folder(), VisitKind::FolderDone);
}

} // namespace

std::optional<std::vector<std::wstring>> listFolderEntries(const std::wstring& folder)
{
    const auto entries = listDirectory(folder);
    if (!entries)
        return std::nullopt;

    std::vector<std::wstring> paths;
    for (const DirectoryEntry& entry : *entries)
        paths.push_back(getFullPath(appendPath(folder, entry.name)));
    return paths;
}

VisitResult findFilesRecursive(const std::wstring& folder, const FolderVisitor& visit, WalkDepth depth)
{
    return walk(FolderTrail(folder), visit, depth);
}
