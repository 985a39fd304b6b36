#pragma once

#include "download/package/PDMInstance.h"
#include "workflow/tasks/TaskManager.h"

namespace JV {

/// Runs DOWNLOAD tasks: leaves the package's archive on the disk, and with an overlapped extraction its files too.
///
/// A lost connection is retried a few times; what the user can mend is put to the user; some other failures earn the
/// package one more attempt from the start.
class DownloadManager final : public TaskManager {
public:
    explicit DownloadManager(const TaskEnvironment& environment) : TaskManager(environment) {}

private:
    using Download = PackageDownloadManager::PDMInstance;

    void execute(RunningTask& task) override;
    void wake() noexcept override;

    void downloadPackage(RunningTask& task);
    void setOpenDownload(Download* download) noexcept;

    NamedLock downloadLock_{L"DownloadManager"};
    Download* openDownload_ = nullptr;
};

} // namespace JV
