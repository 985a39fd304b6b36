#pragma once

#include "catalogue/run/RunState.h"

#include <map>
#include <string>

/// Copies of the folders and files that an update is about to replace. They are deleted with this object, except one
/// that could not be put back, which may be all that is left of its files.
class FolderBackup {
public:
    FolderBackup() = default;
    FolderBackup(const FolderBackup&) = delete;
    FolderBackup& operator=(const FolderBackup&) = delete;
    ~FolderBackup();

    /// Copies the folder's content, or the file, into an empty folder, which now belongs to the backup. True when it
    /// did. Throws Status::BackupFailed. A cancel ends the copy, and the path then has no backup.
    bool add(const std::wstring& path, const std::wstring& copyFolder, const RunState& state);

    /// Takes over a copy that an earlier run made.
    void adopt(const std::wstring& path, const std::wstring& copyFolder, bool isOfFile);

    /// Puts back all that it can, and answers the error texts of the rest.
    std::wstring restore();

    /// Deletes the copies now.
    void discard();

    /// Leaves the copies on disk for good, for a later run that may still need them.
    void keep() noexcept { copies_.clear(); }

private:
    struct Copy {
        std::wstring folder;
        bool isOfFile = false;
    };

    std::map<std::wstring, Copy> copies_;
};
