#pragma once

#include "core/sync/Event.h"
#include "core/sync/NamedLock.h"
#include "download/engine/FileDownloadManager.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ValidatorBase;

namespace zerva::PackageDownloadManager {

class FileExtractManager;

enum class FileDownloaderState : std::uint32_t {
    NotSetUp = 0,
    EngineCreated = 1,
    EngineInitialised = 2,
    ReadyToStart = 3,
    Downloading = 4,
    Paused = 5,
    RetryableError = 7,
    FatalError = 8,
    Complete = 9,
};

/// One file, and who is to hear of its segments. What it points to must stay until the download is closed.
struct FileOrder {
    DLEInputStruct input;
    const ValidatorBase* validator = nullptr;
    FileExtractManager* extraction = nullptr;

    /// For a single stream, whose size is not asked for. 0 when it is unknown.
    std::uint64_t expectedSize = 0;
};

/// A workflow's client of the download engine: it runs one engine for each file, one after the other.
///
/// Its owner makes one call at a time; only interrupt() may overlap the others. The engine's threads move the state on
/// from Downloading, and then set the owner's event.
class FileDownloader final : private IDleIntercept {
public:
    explicit FileDownloader(Event& stateChanged) : stateChanged_(stateChanged) {}
    ~FileDownloader() { closeFileDownloader(); }

    /// Only in the state NotSetUp.
    void setUp(FileOrder order);

    /// Both leave the reason for a failure in engineError(), and may be tried again.
    bool initialize();
    bool start();

    void pause();
    void resume(const std::wstring& proxyUser, const std::wstring& proxyPassword);

    /// Ends the engine's threads, and goes back to NotSetUp.
    void closeFileDownloader() noexcept;

    /// Makes every call that waits for a server fail at once, until clearInterrupt().
    void interrupt() noexcept;
    void clearInterrupt() noexcept { interrupted_ = false; }
    bool isInterrupted() const noexcept { return interrupted_; }

    FileDownloaderState state() const noexcept { return state_; }
    const std::wstring& url() const noexcept { return order_.input.serverfullpath; }
    std::uint64_t downloadedBytes() const noexcept { return downloadedBytes_; }

    /// 0 while the size is unknown.
    std::int32_t percent() const noexcept;
    DLEErrorInfo engineError() const;

private:
    bool onSegmentReceived(const DLESegment& segment) override;
    bool onSegmentWritten(const DLESegment& segment) override;
    void onError(const DLEErrorInfo& error) override;
    void onProgress(const DLEProgressInfo& progress) override;

    bool createEngine();
    bool captureEngineError(EngineResult result);
    void storeError(DLEErrorInfo error);

    /// Leaves the state alone when an event has moved it on meanwhile.
    bool changeState(FileDownloaderState from, FileDownloaderState to) noexcept;

    Event& stateChanged_;
    FileOrder order_;
    std::uint64_t totalSize_ = 0;
    std::atomic<std::uint64_t> downloadedBytes_ = 0;
    std::atomic<FileDownloaderState> state_ = FileDownloaderState::NotSetUp;
    std::atomic<bool> interrupted_ = false;

    /// Guards the error, and the engine's pointer against interrupt(). Never held while the engine works.
    mutable NamedLock lock_{L"FileDownloader"};
    DLEErrorInfo engineError_;
    std::optional<ZORLibraryReference> library_;
    std::unique_ptr<FileDownloadManager> engine_;
};

} // namespace zerva::PackageDownloadManager
