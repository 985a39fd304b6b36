#pragma once

#include <set>
#include <string>
#include <vector>

class PackageInfo;

/// Works out what to back up before installed packages are removed. It reads their manifests and runs nothing.
class BackupManager {
public:
    /// Notes what the package's uninstall would delete, and the folders that the package installed into.
    void collectBackupFolders(const PackageInfo& installedPackage);

    /// The folders, or single files, that hold all of that and as little else as possible.
    std::vector<std::wstring> pathsToBackUp() const;

private:
    std::vector<std::wstring> deletedPaths_;
    std::set<std::wstring> backupFolderSet_;
};
