#include "download/engine/jobs/DownloadJob.h"

#include "core/ScopeExit.h"
#include "core/sync/Clock.h"
#include "download/engine/EngineLog.h"
#include "download/engine/http/HttpErrors.h"

namespace {

constexpr auto kPauseBeforeRead = 10ms;

} // namespace

DownloadJob::DownloadJob(DownloadGlobalData& download, std::uint32_t segmentIndex) noexcept
    : BaseJob(segmentIndex), download_(download)
{
}

JobResult DownloadJob::execute(std::uint32_t threadNumber, const Event& interrupted)
{
    // A thread that waits for the disk must not look hung, so it is not active yet.
    if (!download_.backlog.waitForRoom(interrupted))
        return JobResult::Interrupted;

    Run run{{download_.session, download_.settings, interrupted}, download_.threadStats.at(threadNumber), interrupted};
    run.stats.begin();
    const ScopeExit endActivity([&] { run.stats.end(); });

    const bool finished = run.http.init() ? downloadAllPendingBytes(run) : fail(run, run.http.error());
    return finished ? JobResult::Finished : resultOfUnfinishedRun(run.error);
}

JobResult DownloadJob::resultOfUnfinishedRun(const DownloadError& error)
{
    if (state() == JobState::StopRequested) {
        engineLog().info(L"the download job (%d) is cancelled", id());
        return JobResult::Interrupted;
    }
    if (state() == JobState::PauseRequested) {
        engineLog().trace(L"the download job (%d) is PAUSED", id());
        return JobResult::Interrupted;
    }

    const auto logState = [&](LogLevel level, const wchar_t* name) {
        engineLog().log(level, L"the download job (%d) failed to execute. The job state is %s ", id(), name);
    };
    logState(meansOffline(error) ? LogLevel::Trace : LogLevel::Error, L"STOPPED_STATE");
    switch (error.type) {
    case DownloadErrorType::HttpFatal:
    case DownloadErrorType::HttpNotFound:
    case DownloadErrorType::Unauthorized:
        logState(LogLevel::Error, L"ERROR_STATE");
        return JobResult::Unrecoverable;
    case DownloadErrorType::BackOff:
        logState(LogLevel::Error, L"PAUSED_STATE");
        return JobResult::BackOff;
    default:
        reset();
        return JobResult::Failed;
    }
}

bool DownloadJob::mayRead(const Run& run) const
{
    return state() == JobState::Running && (isFastMode() || Clock::current().pause(kPauseBeforeRead, run.interrupted));
}

bool DownloadJob::validateSegment(const Segment& segment)
{
    if (download_.notifySegmentReceived(segment))
        return true;
    download_.addValidationError(segment.index);
    engineLog().error(L"download job: failed to validate the segment (%d)", segment.index);
    reset();
    return false;
}

void DownloadJob::noteProgress(std::uint64_t position)
{
    if (position <= furthestPosition_)
        return;
    furthestPosition_ = position;
    download_.noteDataFlows();
}

bool DownloadJob::fail(Run& run, const DownloadError& error)
{
    if (state() == JobState::Running) {
        run.error = error;
        download_.addError(error);
    }
    return false;
}

bool DownloadJob::failAsCutShort(Run& run, std::uint64_t received, std::uint64_t expected)
{
    engineLog().error(L"The answer to the download job (%d) ended after %llu of %llu bytes", id(), received, expected);
    return fail(run, mapSystemError(ERROR_WINHTTP_CONNECTION_ERROR));
}
