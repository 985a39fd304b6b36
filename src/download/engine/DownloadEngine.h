#pragma once

#include "core/sync/Clock.h"
#include "core/sync/NamedLock.h"
#include "core/sync/Thread.h"
#include "download/engine/DownloadGlobalData.h"
#include "download/engine/FileDownloadManager.h"
#include "download/engine/jobs/AdaptiveThreadController.h"
#include "download/engine/jobs/WorkerThreadPool.h"

/// What createFileDownloader makes. Downloader threads fetch segments, one serializer thread writes them, and a monitor
/// thread reports progress, acts on their errors and finishes the file.
///
/// The engine lock guards the pools, the settings and every change of state. The monitor never holds it while it waits
/// or calls an intercept, and nobody holds it while joining the monitor.
class DownloadEngine final : public FileDownloadManager {
public:
    DownloadEngine();
    ~DownloadEngine() override { stop(); }

    void addDLEIntercept(IDleIntercept& intercept) override { download_.addDLEIntercept(intercept); }
    EngineResult init(const DLEInputStruct& input) override;
    EngineResult retrieveRemoteFileSize() override;
    std::uint64_t remoteFileSize() const override { return download_.remoteFileSize; }
    EngineResult start() override;
    EngineResult pause() override;
    EngineResult resume() override;
    EngineResult setPreferences(const DLEPreferences& preferences) override;
    void interrupt() noexcept override;
    void stop() noexcept override;
    DLEErrorInfo lastError() const override { return download_.lastError(); }

private:
    EngineState state() const noexcept { return download_.engineState; }

    bool startThreads();
    EngineResult checkFileIsUnchanged();

    /// Ends the workers and closes the partial file. The state stays EngineState::Stopping for the caller to settle.
    void terminate() noexcept;

    /// A download that ends for good without its file removes what it made.
    bool leavesNothingBehind() const noexcept;

    EngineResult refuse(EngineResult result, const wchar_t* reason);
    EngineResult abandonStart(EngineResult result, const wchar_t* reason);

    // On the monitor thread.
    void runThisThread();
    void monitor();
    void watchWorkers(unsigned tick);
    void checkHungThreads();
    void adaptiveStep();
    void handleErrors();
    void pauseForUser(DownloadErrorType type, const DLEErrorInfo& error);
    void retryAfterWait(DownloadErrorType type, const DLEErrorInfo& error);
    void failUnlessFileChanged(DownloadErrorType type, DLEErrorInfo error);
    void finishFile();
    bool placeFinalFile();
    void reportEnd(EngineState state, const DLEErrorInfo& error);

    DownloadGlobalData download_;

    NamedLock engineLock_{L"FileDownloadManager::engineLock"};
    bool initialised_ = false;
    Clock::TimePoint startTime_;

    AdaptiveThreadController controller_;
    std::uint32_t deadConnectionCount_ = 0;
    std::uint32_t pendingAtLastCheck_ = 0;

    WorkerThreadPool serializer_;
    WorkerThreadPool downloaders_;
    Thread monitor_;
};
