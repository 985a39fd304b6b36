#include "workflow/tasks/DownloadManager.h"

#include "catalogue/run/ErrorDetails.h"
#include "core/Exceptions.h"
#include "core/ScopeExit.h"
#include "download/package/DownloadErrorMap.h"
#include "download/package/ForcedRetries.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/fs/TempFiles.h"
#include "workflow/progress/ProgressDocuments.h"
#include "workflow/tasks/DownloadRequest.h"
#include "workflow/tasks/WorkFolders.h"

using namespace zerva::PackageDownloadManager;

namespace JV {
namespace {

constexpr LogChannel kLog{L"Felko", L"DownloadManager"};

constexpr TaskWording kWording{
    kLog,
    L"Error occurred in download of package %s. Error code: '%d' ",
    LogFormat<std::wstring>(L"Product is soft failed, hence ignoring download task for package %s"),
};

constexpr auto kPollInterval = 300ms;
constexpr std::wstring_view kValidationFile = L"validation.xml";

/// The failures after which a package is downloaded once more, from the start.
constexpr struct {
    Status code;
    bool DownloadRetryState::*wasUsed;
    bool singleStream;
    const wchar_t* line;
} kSecondAttempts[] = {
    {Status::SegmentValidationFailed, &DownloadRetryState::afterSegmentValidationFailed, true,
     L"segment validation error, retrying with single stream"},
    {Status::DownloadFailed, &DownloadRetryState::afterDownloadFailed, true,
     L"error 113, retrying once more with single stream"},
    {Status::ConnectionFailed, &DownloadRetryState::afterConnectionFailed, true,
     L"error 119, retrying once more with single stream"},
    {Status::BadDownloadManifest, &DownloadRetryState::afterBadDownloadManifest, false,
     L"error 126, retrying the download."},
    {Status::DownloadWriteFailed, &DownloadRetryState::afterDownloadWriteFailed, false,
     L"error 116, retrying the download."},
};

/// The client's media folder, or else a new work folder of our own.
void chooseDownloadFolder(PackageInfo& package)
{
    package.downloadDir = package.product().getProperty(L"esdDirectory");
    package.ownsDownloadDir = package.downloadDir.empty();
    if (!package.ownsDownloadDir)
        return;

    const ApplicationManager& product = package.product();
    std::optional<std::wstring> folder =
        makeTempWorkFolder({.beforeMaking = [&](const std::wstring& path) { product.noteWorkFolder(path); },
                            .notMade = [&](const std::wstring& path) { product.forgetWorkFolder(path); }});
    if (!folder) {
        kLog.fatal(L"Failed to create a download folder. Error: %d", GetLastError());
        throw CException(Status::DownloadWriteFailed);
    }
    package.downloadDir = std::move(*folder);
}

void startDownload(RunningTask& task, PDMInstance& download, const PDMInputStruct& request)
{
    const PackageInfo& package = task.package();
    const auto require = [&](PDMResult result, LogFormat<std::wstring, std::wstring> line, const wchar_t* details) {
        if (result == PDMResult::Success)
            return;
        kLog.fatal(line, package.getPackageName(), package.getPackageVersion());
        task.setErrorDetails(FelkoHelperUtils::makeCompositeKey(
            {.errorText = std::to_wstring(toUnderlying(result)), .processInfo = details}));
        throw CException(Status::DownloadFailed);
    };

    require(download.init(request), L"Error in initializing PDM for download of the package='%s' Version='%s'",
            L"PDM input struct init failed");
    require(download.startWorkflow(), L"Error in startWorkflow in PDM for download of the package='%s' Version='%s'",
            L"PDM start workflow failed");
}

/// Follows one started download to its end.
class DownloadWatch {
public:
    DownloadWatch(RunningTask& task, PDMInstance& download, bool overlapped)
        : task_(task), download_(download), overlapped_(overlapped)
    {
    }

    /// Answers one of the three complete states.
    PDMStatus waitForDownload()
    {
        kLog.debug(L"Waiting for the package to be downloaded");
        for (;;) {
            PDMStatusBlock block = download_.waitForChange(PDMStatus::Running, kPollInterval);
            stopIfCancelled();

            const Status code = FelkoHelperUtils::mapDownloadErrorCode(block.error);
            switch (block.status) {
            case PDMStatus::Complete:
            case PDMStatus::CompleteNotExtracted:
            case PDMStatus::CompleteAndExtracted:
                reportProgress(block);
                return block.status;
            case PDMStatus::Running:
            case PDMStatus::PausedByError:
                if (block.status == PDMStatus::Running && code == Status::Success)
                    reportProgress(block);
                else
                    recover(code, block);
                break;
            default:
                giveUp(code, block.error);
            }
        }
    }

private:
    void stopIfCancelled() const
    {
        if (task_.state().isCancelled()) {
            kLog.debug(L"Stopping download as cancel received.");
            throw EException();
        }
    }

    void reportProgress(const PDMStatusBlock& block)
    {
        forcedRetries_.progressed(block.percent);
        task_.reportProgress(task_.package().downloadSize() * std::max(block.percent, 0) / 100);
        if (overlapped_) {
            const std::uint64_t earlier = std::exchange(extracted_, std::max(extracted_, block.extractedBytes));
            task_.progress().postMessage({.package = &task_.package(),
                                          .kind = TaskKind::Extract,
                                          .type = ProgressMessageType::TaskProgress,
                                          .bytes = extracted_ - earlier});
        }
    }

    void recover(Status code, const PDMStatusBlock& block)
    {
        const bool connectionLost = code == Status::ConnectionFailed;
        if (!block.error.retryable || (connectionLost && forcedRetries_.exhausted()))
            giveUp(code, block.error);

        kLog.error(L"Retryable error '%d' occurred while download ", code);
        if (connectionLost)
            backOff(block.percent);
        else
            askUser(code, block.error);

        // A resume may have brought new ones.
        download_.setProxyCredentials(task_.product().getProperty(L"ProxyUserName"),
                                      task_.product().getProperty(L"ProxyPassword"));
        download_.resume();
    }

    void backOff(std::int32_t percent)
    {
        if (!forcedRetries_.pauseBeforeNext(percent, task_.state().cancelEvent()))
            stopIfCancelled();
        kLog.debug(L"Attempting a force retry for the '%d' time", forcedRetries_.count());
    }

    void askUser(Status code, const PDMErrorInfo& error)
    {
        download_.pause();
        if (!task_.waitForUser(code, FelkoHelperUtils::describeDownloadError(error)))
            stopIfCancelled();
        kLog.debug(L"Resuming package download");
    }

    [[noreturn]] void giveUp(Status code, const PDMErrorInfo& error)
    {
        if (code == Status::Success)
            code = Status::DownloadFailed;
        kLog.fatal(L"Fatal Error '%d' occurred while download", code);

        DownloadRetryState& retries = task_.package().downloadRetryState;
        for (const auto& attempt : kSecondAttempts) {
            if (attempt.code == code && !std::exchange(retries.*attempt.wasUsed, true)) {
                kLog.info(L"Download for current package failed with %s", attempt.line);
                retries.singleStream |= attempt.singleStream;
                throw RException();
            }
        }
        task_.setErrorDetails(FelkoHelperUtils::describeDownloadError(error));
        throw CException(code);
    }

    RunningTask& task_;
    PDMInstance& download_;
    const bool overlapped_;
    std::uint64_t extracted_ = 0;
    ForcedRetries forcedRetries_;
};

[[noreturn]] void refuseDownload(RunningTask& task, const std::wstring& reason)
{
    kLog.fatal(L"%s", reason);
    task.setErrorDetails(reason);
    throw CException(Status::PackageNotGenuine);
}

/// By its name, since the folder may be shared with other packages. An overlapped extraction leaves the partial file's.
std::wstring findArchive(RunningTask& task, const DownloadPlan& plan, bool overlapped)
{
    std::wstring archive = FileUtils::JoinPath(plan.folder, plan.archiveName);
    if (std::wstring partial = archive + L".kivdownload"; overlapped && FileUtils::PathExists(partial))
        return partial;
    if (!FileUtils::PathExists(archive)) {
        refuseDownload(task, overlapped ? L"There is no .kivdownload downloaded. Its not genuine"
                                        : L"There is no zips downloaded. Its not genuine");
    }
    return archive;
}

void keepValidationFile(RunningTask& task, const DownloadPlan& plan)
{
    const std::wstring source = FileUtils::JoinPath(plan.folder, kValidationFile);
    if (plan.validationCopy.empty() ||
        !pathsDiffer(FileUtils::CanonicalPath(source), FileUtils::CanonicalPath(plan.validationCopy)))
        return;

    if (!FileUtils::CopyFileFromSourceToDestination(source, plan.validationCopy))
        refuseDownload(task, concat(L"Failed to copy validation file from", source, L"to", plan.validationCopy));
    FileUtils::DeleteFileAtPath(source, true);
}

void verifyDownload(RunningTask& task, const DownloadPlan& plan, PDMStatus status, const ArchiveEntryNames& extracted)
{
    PackageInfo& package = task.package();
    const std::wstring archive = findArchive(task, plan, status != PDMStatus::Complete);

    if (status == PDMStatus::CompleteAndExtracted) {
        for (const auto& [name, isFolder] : extracted)
            addInstalledPath(package.installedPaths, name, isFolder);
        kLog.debug(L"Package download completed, with success in overlapped extraction");
    } else if (status == PDMStatus::CompleteNotExtracted) {
        discardExtractFolder(package, kLog);
        kLog.debug(L"Package download completed, but overlapped extraction failed");
        postAnalyticsEvent(task.progress(), {{L"vyd.jv.qmo_fallback", L"start"}});
    } else {
        keepValidationFile(task, plan);
        kLog.debug(L"Package download completed");
    }
    package.archivePath = archive;
}

} // namespace

void DownloadManager::execute(RunningTask& task)
{
    const PackageInfo& package = task.package();
    if (!package.archivePath.empty() && FileUtils::PathExists(package.archivePath)) {
        kLog.debug(L"Package='%s' version='%s' already downloaded at path='%s'", package.getPackageName(),
                   package.getPackageVersion(), package.archivePath);
        return task.finish();
    }
    task.perform(kWording, [&] { downloadPackage(task); });
}

void DownloadManager::downloadPackage(RunningTask& task)
{
    PackageInfo& package = task.package();
    chooseDownloadFolder(package);
    ScopeExit cleanUp([&] {
        discardDownloadFolder(package, kLog);
        discardExtractFolder(package, kLog);
    });

    const DownloadPlan plan = planDownload(package, package.downloadDir);
    FileUtils::CreateDirectoryAtPath(plan.folder);
    FileUtils::DeleteFileAtPath(FileUtils::JoinPath(plan.folder, kValidationFile), true);
    kLog.info(L"Package %s Download info - DownloadSize: %llu, DownloadPath:'%s'", package.getDisplayText(),
              package.downloadSize(), plan.folder);
    const PDMInputStruct request = makeDownloadRequest(package, plan);

    PDMStatus status{};
    ArchiveEntryNames extracted;
    {
        Download download;
        setOpenDownload(&download);
        const ScopeExit closeDownload([this] {
            kLog.debug(L"Closing package download");
            setOpenDownload(nullptr);
        });
        startDownload(task, download, request);
        status = DownloadWatch(task, download, request.preferences.overlappedExtraction).waitForDownload();
        extracted = download.extractedEntries();
    }

    verifyDownload(task, plan, status, extracted);
    cleanUp.dismiss();
}

void DownloadManager::setOpenDownload(Download* download) noexcept
{
    const NamedLockGuard guard(downloadLock_);
    openDownload_ = download;
}

void DownloadManager::wake() noexcept
{
    const NamedLockGuard guard(downloadLock_);
    if (openDownload_)
        openDownload_->interruptWait();
}

} // namespace JV
