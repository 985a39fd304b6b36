#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// The full paths of a folder's own files and sub-folders. Empty when it cannot be listed.
std::optional<std::vector<std::wstring>> listFolderEntries(const std::wstring& folder);

enum class VisitKind : std::uint32_t {
    File = 0,
    Folder = 0x80000000,     ///< Before its content.
    FolderDone = 0x80000001, ///< After its content; also for the folder where the walk began.
    Link = 0x80000002,       ///< A file or folder that is a reparse point, before the content of a folder.
};

enum class VisitResult : std::uint32_t { Continue = 0, Stop = 1, SkipFolder = 2 };
enum class WalkDepth { OwnEntries, Recursive };

using FolderVisitor = std::function<VisitResult(const std::wstring& path, VisitKind kind)>;

/// Visits the entries in the file system's order, and answers what the last visit answered. A folder that cannot be
/// listed gets no FolderDone. A link is visited as one, so that the visitor may keep the walk within the folder; one to
/// a folder is entered as a folder is, but never into a folder that the walk is already within.
VisitResult findFilesRecursive(const std::wstring& folder, const FolderVisitor& visit, WalkDepth depth);
