#include "download/engine/DownloadEngine.h"
#include "download/engine/EngineLog.h"

#include <new>

namespace {

constexpr auto kTick = 10ms;
constexpr auto kTickWhilePaused = 110ms;

// A second has 100 ticks, numbered from 0.
constexpr unsigned kTicksInSecond = 100;
constexpr unsigned kTicksBetweenProgress = 20;
constexpr unsigned kTicksBetweenErrorChecks = 50;
constexpr unsigned kHangCheckTick = 20;

constexpr auto kSilenceOfHungThread = 56s;
constexpr std::uint32_t kMaxDeadConnections = 1;

constexpr int kRenameRetries = 5;
constexpr auto kPauseBeforeRenameRetry = 1s;

bool isAdaptiveTick(unsigned tick, const DLEPreferences& preferences)
{
    return preferences.newAdaptiveAlgorithm ? tick == 33 || tick == 66 || tick == 99 : tick == 50;
}

} // namespace

void DownloadEngine::runThisThread()
{
    try {
        monitor();
    } catch (const std::bad_alloc&) {
        terminate();
        reportEnd(EngineState::Failed, {.code = DLEErrorCode::ServerFailure,
                                        .extendedCode = ERROR_NOT_ENOUGH_MEMORY,
                                        .retryable = false,
                                        .action = RecoveryAction::Fatal});
    }
}

void DownloadEngine::monitor()
{
    const auto isUnderWay = [this] {
        return state() == EngineState::Running || state() == EngineState::Pausing || state() == EngineState::Paused;
    };
    for (unsigned tick = 1; isUnderWay(); tick = (tick + 1) % kTicksInSecond) {
        download_.wakeMonitor.waitFor(state() == EngineState::Running ? kTick : kTickWhilePaused);
        if (download_.stopRequested.isSet())
            return;
        if (tick % kTicksBetweenProgress == 0)
            download_.notifyProgress();
        if (state() != EngineState::Running)
            continue;

        if (download_.pendingSegments == 0) {
            finishFile();
            return;
        }
        if (tick % kTicksBetweenErrorChecks == 0)
            handleErrors();
        watchWorkers(tick);
    }
}

void DownloadEngine::watchWorkers(unsigned tick)
{
    const NamedLockGuard guard(engineLock_);
    const DownloadSettings& settings = download_.settings;
    if (state() != EngineState::Running)
        return;
    if (tick == kHangCheckTick)
        checkHungThreads();
    if (!settings.isSingleStreamFileDownload && settings.adaptiveThreadControl &&
        isAdaptiveTick(tick, settings.preferences))
        adaptiveStep();
}

void DownloadEngine::checkHungThreads()
{
    std::uint32_t replaced = 0;
    for (std::uint32_t number = 0; number < download_.threadStats.size(); ++number) {
        const ThreadStats& stats = download_.threadStats[number];
        if (!stats.isActive())
            continue;
        const auto lastSignOfLife = stats.lastSignOfLife();
        if (const auto silence = currentSecond() - lastSignOfLife; silence >= kSilenceOfHungThread) {
            engineLog().info(
                L"Canceling the job for thread %d. The thread seems to be hanged since no activity for the "
                L"last %lld seconds. time reported is %lld",
                number, silence.count(), lastSignOfLife.count());
            downloaders_.terminateJobOf(number);
            ++replaced;
        }
    }

    // A connection replaced while segments get done says little of the server. Replaced while none gets done, the
    // first may be bad luck; the next is a server that has fallen silent, sends a little and then nothing, or trickles,
    // and so is each one after it until a segment is done, also across the pauses in which the client tries again. A
    // single stream that is replaced starts over, and so gets no second chance.
    const std::uint32_t pending = download_.pendingSegments;
    deadConnectionCount_ = pending < std::exchange(pendingAtLastCheck_, pending) ? 0 : deadConnectionCount_ + replaced;
    const bool startsOver = download_.settings.isSingleStreamFileDownload;
    if (replaced == 0 || (deadConnectionCount_ <= kMaxDeadConnections && !startsOver))
        return;
    engineLog().info(L"dead connections count reached maximum limit of %d", kMaxDeadConnections);
    download_.addError({DownloadErrorType::DeadConnections, HTTP_STATUS_SERVICE_UNAVAIL,
                        L"Dead connections maximum limit reached. Either the server is not responding or the network "
                        L"bandwidth is too low. Try after some time."});
}

void DownloadEngine::adaptiveStep()
{
    const std::uint32_t active = downloaders_.activeCount();
    const AdaptiveDecision decision = controller_.step({.now = currentSecond(),
                                                        .totalReceived = download_.totalReceived,
                                                        .activeThreads = active,
                                                        .maxThreads = download_.settings.preferences.threadCount,
                                                        .chunksWaitingForDisk = download_.serializationJobs.size()});
    if (decision == AdaptiveDecision::AddThread) {
        engineLog().info(L"incrementing the thread. now the active thread count is %d", active + 1);
        downloaders_.activateNextThread();
    } else if (decision == AdaptiveDecision::RemoveThread) {
        engineLog().info(L"decrementing the thread count. now the active thread count is %d", active - 1);
        downloaders_.deactivateThread();
    }
}

void DownloadEngine::handleErrors()
{
    auto processed = download_.processErrors();
    if (!processed || processed->info.action == RecoveryAction::NoError)
        return;
    auto& [type, error] = *processed;
    if (download_.settings.isSingleStreamFileDownload)
        download_.bytesOnDisk = 0;

    switch (error.action) {
    case RecoveryAction::PauseForUser:
        pauseForUser(type, error);
        break;
    case RecoveryAction::Retry:
        engineLog().info(L"some intermittent error. Retrying now. Error code is %d and error type is %d",
                         error.extendedCode, type);
        break;
    case RecoveryAction::RetryAfterWait:
        retryAfterWait(type, error);
        break;
    default:
        failUnlessFileChanged(type, std::move(error));
        break;
    }
}

void DownloadEngine::pauseForUser(DownloadErrorType type, const DLEErrorInfo& error)
{
    pause();
    download_.dropErrors(type);
    download_.setLastError(error);
    download_.notifyError(error);
}

void DownloadEngine::retryAfterWait(DownloadErrorType type, const DLEErrorInfo& error)
{
    if (!Clock::current().pause(std::chrono::seconds(error.detail), download_.stopRequested))
        return;
    engineLog().info(L"some intermittent error. Retrying now (after wait). Error code is %d and error type is %d",
                     error.extendedCode, type);
    const NamedLockGuard guard(engineLock_);
    if (state() == EngineState::Running)
        downloaders_.runActiveThreads();
}

void DownloadEngine::failUnlessFileChanged(DownloadErrorType type, DLEErrorInfo error)
{
    terminate();
    const bool changed = !download_.clientSingleStream && download_.fetchETAGValueFromServer() != download_.etag;

    // What a stop leaves on the disk is for the stop to decide.
    if (download_.stopRequested.isSet())
        return;
    if (changed || leavesNothingBehind())
        download_.cleanUp();
    if (changed) {
        error.code = DLEErrorCode::FileChangedOnServer;
        error.message = L"Bits have changed on the server. All files should be downloaded again now";
        error.retryable = false;
    }
    engineLog().trace(L"Fatal error has occurred. Error code is %d and error type is %d", error.extendedCode, type);
    reportEnd(EngineState::Failed, error);
}

void DownloadEngine::finishFile()
{
    download_.notifyProgress();
    terminate();
    if (!download_.resumeFile.remove())
        engineLog().trace(L"[WARN]: Failed to delete the kivd file. May be due to some unclosed handle.");

    if (placeFinalFile()) {
        const std::chrono::duration<double, std::milli> taken = Clock::current().now() - startTime_;
        engineLog().info(L"File download complete: %s size: %llu Bytes, Time Taken:%lf milliseconds ",
                         download_.settings.serverFullPath, download_.bytesOnDisk.load(), taken.count());
        download_.engineState = EngineState::Complete;
    } else if (download_.stopRequested.isSet()) {
        return;
    } else {
        engineLog().error(L"An error has occurred while renaming the temporary named downloaded file.");
        reportEnd(EngineState::RenameFailed, lastError());
    }
    download_.notifyProgress();
}

bool DownloadEngine::placeFinalFile()
{
    if (download_.settings.isSingleStreamFileDownload) {
        if (!download_.trimToStreamLength())
            return false;
        if (download_.contentEncoding == L"gzip") {
            engineLog().info(L"gzip encoding received in respose header. Going to unzip...");
            return download_.gunzipResponse();
        }
    }

    engineLog().info(L"No encoding received in respose header. Going to rename...");
    for (int retry = 0; !download_.renameFile(); ++retry) {
        if (retry == kRenameRetries || !Clock::current().pause(kPauseBeforeRenameRetry, download_.stopRequested))
            return false;
        download_.setLastError({});
        engineLog().info(L"Renaming the file failed... retrying attempt: (%d)", retry);
    }
    return true;
}

void DownloadEngine::reportEnd(EngineState state, const DLEErrorInfo& error)
{
    download_.resumeFile.close();
    download_.setLastError(error);
    download_.engineState = state;
    download_.notifyError(error);
}
