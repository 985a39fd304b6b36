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

    /// Copies the folder's content, or the file, into an empty folder, which now belongs to the backup.
    /// Throws Status::BackupFailed. A cancel ends the copy, and the path then has no backup.
    void add(const std::wstring& path, const std::wstring& copyFolder, const RunState& state);

    /// Puts back all that it can, and answers the error texts of the rest.
    std::wstring restore();

private:
    struct Copy {
        std::wstring folder;
        bool isOfFile = false;
    };

    std::map<std::wstring, Copy> copies_;
};
