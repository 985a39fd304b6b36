#include "catalogue/backup/BackupManager.h"

#include "catalogue/metadata/PackageInfo.h"
#include "catalogue/product/PackageCommands.h"
#include "core/text/Strings.h"
#include "platform/product/BackupFolders.h"
#include "platform/tokens/FolderProperties.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"BackupManager"};

} // namespace

void BackupManager::collectBackupFolders(const PackageInfo& installedPackage)
{
    kLog.debug(L"Populating backup data for package='%s' and version='%s'", installedPackage.getPackageName(),
               installedPackage.getPackageVersion());
    JVProperty properties = makeStoredCommandProperties(installedPackage);
    properties.setProperty(L"DeleteUserPreferences", L"false");

    if (const auto commands = loadStoredCommands(installedPackage, StoredManifestKind::Uninstall, properties, kLog)) {
        for (const auto& command : *commands) {
            if (command->getKind() == CommandKind::FolderDelete || command->getKind() == CommandKind::FileDelete)
                deletedPaths_.push_back(command->getRepairXml());
        }
    }

    for (const std::wstring& folder : installedPackage.targetFolders) {
        if (isKnownFolderToken(toLowerAscii(folder)))
            kLog.info(L"Skipping special folder path %s from backup folder list", folder);
        else
            backupFolderSet_.insert(properties.expandString(folder));
    }
}

std::vector<std::wstring> BackupManager::pathsToBackUp() const
{
    return FelkoHelperUtils::getBackupFolderList(backupFolderSet_, deletedPaths_);
}
