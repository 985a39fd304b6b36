#pragma once

#include "core/Enums.h"

#include <cstdint>
#include <string>

// Copying, moving, creating and deleting for the install commands, with a repair of denied access.
// Nothing here logs, any thread may call, and a failure leaves its system error for the caller.
//
// Whatever the flags, a source, a target or a parent folder whose existence may not even be asked for is opened to the
// administrators and taken to exist.

enum class FileOpFlags : std::uint32_t {
    None = 0,
    ResetAttributes = 1, ///< Before a file is deleted.
    Overwrite = 2,       ///< Without it, an existing target fails a copy and completes a move.
    RepairAccess = 4,    ///< Grants the administrators access and tries once more. Implies ResetAttributes.
    GrantOnSource = 8,   ///< A move repairs its source, instead of the target's folder.
};
FELKO_FLAG_OPERATORS(FileOpFlags)

/// True also when asking is denied; only then do the flags matter. Folders count.
bool fileExists(const std::wstring& path, FileOpFlags flags = FileOpFlags::None);

/// True only when the system says that nothing is there, not when it refuses to say. The last error stays.
bool isPathMissing(const std::wstring& path);

/// True when the path is a folder, or when the nearest ancestor that exists is one, or when none exists.
bool isDirectoryOrCreatable(const std::wstring& path);

/// True when somebody has the file open.
bool isFileLocked(const std::wstring& path);

/// The target's folder must exist.
bool copyFileEx(const std::wstring& source, const std::wstring& target, FileOpFlags flags);

/// Overwrites files, and stops at the first failure. A missing source counts as an empty one.
bool copyDirectoryTree(const std::wstring& source, const std::wstring& target);

/// One of the two above, by the kind of the source.
bool copyPath(const std::wstring& source, const std::wstring& target, FileOpFlags flags);

/// Moves a file or a folder, and creates the target's folder. A failure leaves the source whole, and within one drive
/// the old target too.
bool moveFileEx(const std::wstring& source, const std::wstring& target, FileOpFlags flags);

/// Creates missing parents too. True only when this call created the folder: false for one that was there.
bool createDirectoryTree(const std::wstring& folder, FileOpFlags flags);

/// True when the folder is there afterwards, whoever created it. Repairs access.
bool ensureDirectory(const std::wstring& folder);

bool removeEmptyDirectory(const std::wstring& folder, FileOpFlags flags);

bool deleteFileEx(const std::wstring& file, FileOpFlags flags);

/// Removes a link, to a file or a folder, and never what it points to: it goes only through a handle that is the
/// link's own, so where the system would open the target instead, nothing is removed.
bool removeLink(const std::wstring& link);

/// True when the folder itself went. Of a link to a folder only the link goes. A root is refused, however it is spelt.
bool deleteDirectoryTree(const std::wstring& folder, FileOpFlags flags);

/// Clears a folder of at most three entries of what file managers leave behind. "desktop.ini" goes only when it is
/// the last. False when the last deletion failed.
bool removeJunkFiles(const std::wstring& folder);
