#include "download/package/FileDownloader.h"

#include "download/package/FileExtractManager.h"
#include "download/package/PDMLog.h"
#include "download/validation/ValidatorBase.h"

#include <algorithm>

namespace zerva::PackageDownloadManager {

using enum FileDownloaderState;

void FileDownloader::setUp(FileOrder order)
{
    order_ = std::move(order);
    totalSize_ = order_.expectedSize;
    if (!library_)
        library_.emplace();
}

bool FileDownloader::initialize()
{
    if (state_ == NotSetUp) {
        if (!createEngine())
            return false;
        state_ = EngineCreated;
    }
    if (state_ == EngineCreated) {
        if (!captureEngineError(engine_->init(order_.input)))
            return false;
        state_ = EngineInitialised;
    }
    if (state_ == EngineInitialised) {
        if (!order_.input.preferences.singleStream) {
            if (!captureEngineError(engine_->retrieveRemoteFileSize()))
                return false;
            totalSize_ = engine_->remoteFileSize();
        }
        state_ = ReadyToStart;
    }
    return true;
}

bool FileDownloader::start()
{
    // Set first, because the engine's last event may come before its start returns.
    state_ = Downloading;
    if (captureEngineError(engine_->start()))
        return true;
    changeState(Downloading, ReadyToStart);
    return false;
}

void FileDownloader::pause()
{
    const FileDownloaderState state = state_;
    if (state != Downloading) {
        getPDMLogger().trace(L"State of file downloader is %d which is not downloading state so not taking any step "
                             L"for pausing, just pausing the state machine.",
                             state);
    }
    if (state < ReadyToStart) {
        getPDMLogger().info(L"FileDownload is not initialized. So, cannot pause it");
    } else if (captureEngineError(engine_->pause())) {
        getPDMLogger().info(L"Download Paused");
        changeState(Downloading, Paused);
    } else {
        getPDMLogger().info(L"Could not pause the download");
    }
}

void FileDownloader::resume(const std::wstring& proxyUser, const std::wstring& proxyPassword)
{
    order_.input.preferences.proxyUser = proxyUser;
    order_.input.preferences.proxyPassword = proxyPassword;
    if (engine_)
        engine_->setPreferences(order_.input.preferences);

    if (changeState(Paused, Downloading) || changeState(RetryableError, Downloading)) {
        if (captureEngineError(engine_->resume())) {
            getPDMLogger().trace(L"Download Resumed");
            return;
        }
        getPDMLogger().warn(kWorkflowComponent, L"Download could not be resumed");
        changeState(Downloading, engineError().retryable ? RetryableError : FatalError);
    } else if (state_ == FatalError) {
        if (order_.extraction)
            order_.extraction->requestStop();
        closeFileDownloader();
    } else {
        getPDMLogger().trace(
            L"State of file downloader is %d so not taking any step to resume, just resuming the state machine",
            state());
    }
}

void FileDownloader::closeFileDownloader() noexcept
{
    std::unique_ptr<FileDownloadManager> engine;
    {
        const NamedLockGuard guard(lock_);
        engine = std::move(engine_);
    }
    engine.reset();
    state_ = NotSetUp;
    totalSize_ = 0;
    downloadedBytes_ = 0;
}

void FileDownloader::interrupt() noexcept
{
    const NamedLockGuard guard(lock_);
    interrupted_ = true;
    if (engine_)
        engine_->interrupt();
}

std::int32_t FileDownloader::percent() const noexcept
{
    return totalSize_ == 0 ? 0 : static_cast<std::int32_t>(std::min(downloadedBytes(), totalSize_) * 100 / totalSize_);
}

DLEErrorInfo FileDownloader::engineError() const
{
    const NamedLockGuard guard(lock_);
    return engineError_;
}

bool FileDownloader::onSegmentReceived(const DLESegment& segment)
{
    if (!order_.validator || order_.validator->isSegmentValid(segment.bytes, segment.index))
        return true;
    getPDMLogger().error(kWorkflowComponent, L"Segment %d of size %d is Invalid", segment.index, segment.bytes.size());
    return false;
}

bool FileDownloader::onSegmentWritten(const DLESegment& segment)
{
    if (order_.extraction)
        order_.extraction->reportSegment(segment.index);
    return true;
}

void FileDownloader::onError(const DLEErrorInfo& error)
{
    if (error.retryable) {
        getPDMLogger().warn(
            kWorkflowComponent,
            L"A user retryable error has occured while downloading the file. errotType = %d extendedErrorCode = %d",
            error.code, error.extendedCode);
    } else {
        getPDMLogger().error(kWorkflowComponent, L"Fatal error has occured. errotType = %d extendedErrorCode = %d",
                             error.code, error.extendedCode);
    }
    storeError(error);
    state_ = error.retryable ? RetryableError : FatalError;
    stateChanged_.set();
}

void FileDownloader::onProgress(const DLEProgressInfo& progress)
{
    downloadedBytes_ = progress.bytesOnDisk;
    if (progress.engineState == EngineState::Complete) {
        state_ = Complete;
        stateChanged_.set();
    }
}

bool FileDownloader::createEngine()
{
    std::unique_ptr<FileDownloadManager> engine = createFileDownloader(*library_);
    const NamedLockGuard guard(lock_);
    engineError_ = {};
    if (!engine)
        return false;
    engine->addDLEIntercept(*this);
    if (interrupted_)
        engine->interrupt();
    engine_ = std::move(engine);
    return true;
}

bool FileDownloader::captureEngineError(EngineResult result)
{
    if (result != EngineResult::Success)
        storeError(engine_->lastError());
    return result == EngineResult::Success;
}

void FileDownloader::storeError(DLEErrorInfo error)
{
    const NamedLockGuard guard(lock_);
    engineError_ = std::move(error);
}

bool FileDownloader::changeState(FileDownloaderState from, FileDownloaderState to) noexcept
{
    return state_.compare_exchange_strong(from, to);
}

} // namespace zerva::PackageDownloadManager
