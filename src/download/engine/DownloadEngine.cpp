#include "download/engine/DownloadEngine.h"

#include "download/engine/EngineLog.h"
#include "download/engine/SegmentPlan.h"

#include <algorithm>
#include <new>

namespace {

constexpr const wchar_t* kNotInitialised = L"download yet not initialized";
constexpr const wchar_t* kInvalidInput = L"Input parameter structure contains invalid values as preference";
constexpr const wchar_t* kRunning = L"download is in running state. Should be paused before any preference can be set";

/// Jobs throw only when memory has run out.
std::function<void()> reportLostJobTo(DownloadGlobalData& download)
{
    return [&download] { download.addError({DownloadErrorType::OutOfMemory, 0, L"Memory Allocation Failed"}); };
}

} // namespace

std::unique_ptr<FileDownloadManager> createFileDownloader(const ZORLibraryReference&) noexcept
{
    try {
        return std::make_unique<DownloadEngine>();
    } catch (const std::bad_alloc&) {
        engineLog().warn(L"failed to create file downloader");
        return nullptr;
    }
}

DownloadEngine::DownloadEngine()
    : serializer_(download_.serializationJobs, reportLostJobTo(download_)),
      downloaders_(download_.downloadingJobs, reportLostJobTo(download_))
{
}

EngineResult DownloadEngine::init(const DLEInputStruct& input)
{
    const NamedLockGuard guard(engineLock_);
    if (initialised_) {
        engineLog().trace(L"FileDownloadManager::init : already initialized");
        return EngineResult::WrongState;
    }

    DownloadSettings& settings = download_.settings;
    settings = {};
    download_.remoteSizeKnown = false;
    if (!settings.setInput(input)) {
        engineLog().warn(L"failed to init the pref of ZOR");
        return refuse(EngineResult::SetupFailed, kInvalidInput);
    }
    if (auto error = download_.session.open(settings, download_.stopRequested)) {
        engineLog().warn(L"failed to init the http session");
        download_.setLastError(std::move(*error));
        return EngineResult::SetupFailed;
    }

    initialised_ = true;
    engineLog().info(L"The file to be downloaded is %s", input.serverfullpath);
    engineLog().info(L"Going to download the file at %s/%s", input.targetFolder, input.targetFileName);
    return EngineResult::Success;
}

EngineResult DownloadEngine::retrieveRemoteFileSize()
{
    const NamedLockGuard guard(engineLock_);
    if (!initialised_)
        return refuse(EngineResult::NotInitialised, kNotInitialised);
    if (state() != EngineState::Stopped)
        return EngineResult::Success;
    return download_.retrieveRemoteFileSize() ? EngineResult::Success : EngineResult::Failed;
}

EngineResult DownloadEngine::start()
{
    if (state() == EngineState::Complete)
        monitor_.join();

    const NamedLockGuard guard(engineLock_);
    engineLog().trace(L"Starting download.");
    if (!initialised_)
        return refuse(EngineResult::NotInitialised, kNotInitialised);
    if (state() != EngineState::Stopped && state() != EngineState::Complete)
        return refuse(EngineResult::WrongState, kRunning);

    startTime_ = Clock::current().now();
    download_.engineState = EngineState::Stopped;
    if (!download_.initializeFileDownload()) {
        engineLog().error(L"failed to init the global file data for downloading");
        return EngineResult::SetupFailed;
    }
    if (!planSegments(download_)) {
        return abandonStart(EngineResult::Failed,
                            L"Failed to create the download jobs for the current file. Some unknown error.");
    }
    if (!startThreads())
        return abandonStart(EngineResult::SetupFailed, L"Failed to start the threads of the download.");
    return EngineResult::Success;
}

bool DownloadEngine::startThreads()
{
    std::uint32_t& count = download_.settings.preferences.threadCount;
    count = std::clamp(download_.pendingSegments.load(), 1U, count);
    engineLog().trace(L"Number of downloader threads are %d", count);

    // With half of the threads at work, the controller can move either way.
    const bool adaptive = download_.settings.adaptiveThreadControl;
    if (!serializer_.start(1, 1) || !downloaders_.start(count, adaptive ? (count + 1) / 2 : count)) {
        engineLog().trace(L"failed to init thread pool");
        return false;
    }
    if (!adaptive)
        engineLog().info(L"thread count is %d and active thread count is %d", count, count);

    controller_ = {};
    deadConnectionCount_ = 0;
    pendingAtLastCheck_ = download_.pendingSegments;
    download_.engineState = EngineState::Running;
    monitor_ = startThread([this] { runThisThread(); });
    if (!monitor_)
        engineLog().error(L"FileDownloadManager::runThisThread: failed to create a new thread. Fatal Error");
    return static_cast<bool>(monitor_);
}

EngineResult DownloadEngine::pause()
{
    const NamedLockGuard guard(engineLock_);
    if (!initialised_)
        return EngineResult::NotInitialised;
    if (state() != EngineState::Running) {
        engineLog().trace(L"DLE is not running. so, cannot pause it now");
        return EngineResult::NotRunning;
    }

    download_.engineState = EngineState::Pausing;
    downloaders_.pauseAllThreads();
    serializer_.pauseAllThreads();
    if (download_.settings.isSingleStreamFileDownload)
        download_.bytesOnDisk = 0;
    download_.engineState = EngineState::Paused;
    return EngineResult::Success;
}

EngineResult DownloadEngine::resume()
{
    const NamedLockGuard guard(engineLock_);
    if (!initialised_)
        return EngineResult::NotInitialised;
    if (state() == EngineState::RenameFailed || state() == EngineState::Failed) {
        DLEErrorInfo error = lastError();
        error.retryable = false;
        download_.setLastError(std::move(error));
        return EngineResult::Failed;
    }
    if (state() != EngineState::Paused) {
        engineLog().trace(L"dle is not paused. So, no need to resume");
        return EngineResult::Success;
    }

    // The user may have changed the network or the proxy meanwhile.
    if (download_.session.open(download_.settings, download_.stopRequested))
        engineLog().warn(L"failed to re-initialize the http session");
    if (const EngineResult result = checkFileIsUnchanged(); result != EngineResult::Success)
        return result;

    download_.engineState = EngineState::Running;
    downloaders_.runActiveThreads();
    serializer_.runActiveThreads();
    download_.wakeMonitor.set();
    return EngineResult::Success;
}

EngineResult DownloadEngine::checkFileIsUnchanged()
{
    if (download_.etag.empty())
        return EngineResult::Success;
    const auto current = download_.fetchETAGValueFromServer();
    if (!current)
        return EngineResult::Failed;
    if (*current == download_.etag)
        return EngineResult::Success;

    engineLog().trace(
        L"The new ETAG (%s) is different from the previous ETAG value (%s). So, the current download is invalid.",
        *current, download_.etag);
    DLEErrorInfo error = lastError();
    error.code = DLEErrorCode::FileChangedOnServer;
    error.message = L"The file has changed on the server. Please close this workflow and try again.";
    download_.setLastError(std::move(error));
    return EngineResult::FileChanged;
}

EngineResult DownloadEngine::setPreferences(const DLEPreferences& preferences)
{
    const NamedLockGuard guard(engineLock_);
    if (!initialised_)
        return refuse(EngineResult::NotInitialised, kNotInitialised);
    if (state() == EngineState::Running || state() == EngineState::Stopping)
        return refuse(EngineResult::Running, kRunning);
    if (!download_.settings.applyPreferences(preferences))
        return refuse(EngineResult::SetupFailed, kInvalidInput);
    return EngineResult::Success;
}

void DownloadEngine::interrupt() noexcept
{
    download_.stopRequested.set();
    download_.wakeMonitor.set();
}

void DownloadEngine::stop() noexcept
{
    interrupt();
    monitor_.join();

    const NamedLockGuard guard(engineLock_);
    if (state() == EngineState::Running || state() == EngineState::Paused)
        engineLog().trace(L"download is not complete and hence stopping the download now");
    const bool complete = state() == EngineState::Complete;
    terminate();
    if (!complete && leavesNothingBehind())
        download_.cleanUp();
    download_.resumeFile.close();
    download_.engineState = EngineState::Stopped;
    download_.stopRequested.reset();
    initialised_ = false;
}

bool DownloadEngine::leavesNothingBehind() const noexcept
{
    // A single stream keeps no resume state, so the files that it made could serve nothing later. The partial file of
    // a download in segments stays for a later run to resume, and one that a download took up is kept, as is.
    return download_.settings.isSingleStreamFileDownload && download_.madeItsFiles();
}

void DownloadEngine::terminate() noexcept
{
    const NamedLockGuard guard(engineLock_);
    download_.engineState = EngineState::Stopping;
    downloaders_.stopAllThreads();
    if (serializer_.activeCount() > 0)
        engineLog().trace(L"waiting to terminate file serializer job");
    serializer_.stopAllThreads();
    download_.outputFile.close();
    download_.downloadingJobs.deleteAllJobs();
    download_.serializationJobs.deleteAllJobs();
}

EngineResult DownloadEngine::refuse(EngineResult result, const wchar_t* reason)
{
    // The monitor may be about to report the error with which the download ends.
    if (state() != EngineState::Stopping)
        download_.setLastError({.code = DLEErrorCode::InvalidInput, .message = reason});
    return result;
}

EngineResult DownloadEngine::abandonStart(EngineResult result, const wchar_t* reason)
{
    download_.setLastError({.code = DLEErrorCode::StartFailed, .message = reason, .retryable = false});
    stop();
    return result;
}
