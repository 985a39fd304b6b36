#include "catalogue/product/ApplicationManager.h"

#include "catalogue/backup/BackupManager.h"
#include "catalogue/product/ExtractDirectory.h"
#include "core/Exceptions.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/ErrorText.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"ApplicationManager"};

} // namespace

void ApplicationManager::backupFolders()
{
    BackupManager survey;
    for (const PackageInfo* package : uninstallPackages_)
        survey.collectBackupFolders(*package);

    for (const std::wstring& path : survey.pathsToBackUp()) {
        if (state_.isCancelled())
            return;
        const std::optional<std::wstring> copy = makeExtractDirectory(*uninstallPackages_.front());
        if (!copy) {
            const std::wstring reason = win32ErrorText();
            kLog.error(L"Failed to backup folder %s with error %s, aborting installation.", path, reason);
            throw JV::CException(reason, Status::BackupFailed);
        }
        if (backup_.add(path, *copy, state_) && note_)
            note_->addBackup(
                {.sapCode = sapCode(), .path = path, .copy = *copy, .isFile = !FileUtils::IsDirectory(path)});
    }
}

std::wstring ApplicationManager::rollbackFolders()
{
    const std::wstring errors = backup_.restore();
    return errors.empty() ? errors : concat(L"Rollback failed for ", sapCode(), errors);
}

void ApplicationManager::addRollbackPackage(PackageInfo& package)
{
    const NamedLockGuard guard(lock_);
    rollbackPackages_.push_back(&package);
}

void ApplicationManager::noteInstall(const PackageInfo& package, const std::wstring& repairManifest)
{
    if (note_)
        note_->addPackage(package, repairManifest);
}

void ApplicationManager::noteWorkFolder(const std::wstring& folder) const
{
    if (note_)
        note_->addWorkFolder(folder);
}

void ApplicationManager::forgetWorkFolder(const std::wstring& folder) const
{
    if (note_)
        note_->removeWorkFolder(folder);
}

std::vector<PackageInfo*> ApplicationManager::rollbackPackages() const
{
    const NamedLockGuard guard(lock_);
    return rollbackPackages_;
}

std::size_t ApplicationManager::queueRollbackTasks(TaskQueue& queue)
{
    // A product that the run brings for the first time is undone too: nothing else would ever remove it.
    std::vector<PackageInfo*> newestFirst;
    {
        const NamedLockGuard guard(lock_);
        newestFirst.assign(rollbackPackages_.rbegin(), rollbackPackages_.rend());
    }

    // All are added before one starts, or the run could take the end of the first for the end of them all.
    for (PackageInfo* package : newestFirst)
        queue.addTask(*package, {TaskKind::Rollback, package, package->peer != nullptr});
    for (PackageInfo* package : newestFirst)
        queue.enqueueNextTask(*package);
    return newestFirst.size();
}

void ApplicationManager::queueRepairTasks(TaskQueue& queue)
{
    taskPackages_.clear();
    if (!installedProductInfo_)
        return;
    for (const auto& package : installedProductInfo_->packages)
        addOwnTask(TaskKind::Repair, *package, queue);
}
