#pragma once

#include "core/sync/Event.h"
#include "core/sync/NamedLock.h"
#include "download/engine/DownloadSettings.h"
#include "download/engine/IDleIntercept.h"
#include "download/engine/RetryPolicy.h"
#include "download/engine/files/DownloadFileHandler.h"
#include "download/engine/files/KivDFileManager.h"
#include "download/engine/http/HttpSession.h"
#include "download/engine/jobs/JobQueue.h"
#include "download/engine/jobs/Segment.h"
#include "download/engine/jobs/ThreadStats.h"
#include "download/engine/jobs/WriteBacklog.h"

#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <vector>

/// What the front, the monitor, the downloaders and the serializer of one download share.
class DownloadGlobalData {
public:
    struct JobOptions {
        std::uint32_t bytesOnDisk = 0;
        bool urgent = false;
    };

    struct ProcessedError {
        DownloadErrorType type;
        DLEErrorInfo info;
    };

    // Before and after the jobs, on one thread at a time. The reason for a failure is in lastError().
    bool retrieveRemoteFileSize();
    bool initializeFileDownload();
    void createResumeFile();
    std::optional<std::wstring> fetchETAGValueFromServer();
    bool trimToStreamLength();
    bool renameFile();

    /// The partial file of a gzip stream, which was inflated as it arrived, to its final name.
    bool gunzipResponse();

    /// Removes what this download created.
    void cleanUp();

    /// The partial file is this download's own, not one that an earlier download left.
    bool madeItsFiles() const noexcept { return createdOutputFolder_ || createdOutputFile_; }

    /// Before any job exists.
    void addDLEIntercept(IDleIntercept& intercept) { intercepts_.push_back(&intercept); }

    // From here on, any thread may call.

    /// False when an intercept rejects the segment; later ones are then not asked.
    bool notifySegmentReceived(const Segment& segment) const;
    bool notifySegmentWritten(const Segment& segment);
    void notifyError(const DLEErrorInfo& error);
    void notifyProgress();

    /// In a single-stream download the job is for the whole file, whatever the segment.
    void createAndAddDownloadingJob(const Segment& segment, JobOptions options);
    void createAndAddSerializationJob(const Segment& segment, std::uint32_t begin, std::uint32_t end);
    void completePendingSegment() noexcept;

    void addError(const DownloadError& error);
    void addValidationError(std::uint32_t segmentIndex);
    void noteDataFlows();

    /// Classifies and removes the stored errors of the lowest type. Empty when there is none.
    std::optional<ProcessedError> processErrors();
    void dropErrors(DownloadErrorType type);

    DLEErrorInfo lastError() const;
    void setLastError(DLEErrorInfo error);

    // These change only while no job runs.
    DownloadSettings settings;
    HttpSession session;
    bool remoteSizeKnown = false;
    std::uint64_t remoteFileSize = 0;
    std::uint64_t startAddress = 0;
    std::uint64_t bytesToDownload = 0;
    bool clientSingleStream = false;
    bool freshDownload = true;

    // The job of a single stream also sets these. Others read them only while it does not run.
    std::wstring etag;
    std::wstring contentEncoding;
    std::uint64_t streamLength = 0;

    std::atomic<EngineState> engineState = EngineState::Stopped;
    std::atomic<std::uint64_t> bytesOnDisk = 0;
    std::atomic<std::uint64_t> totalReceived = 0;
    std::atomic<std::uint32_t> pendingSegments = 0;
    std::array<ThreadStats, kMaxThreadCount> threadStats;

    /// Ends every wait of the front and of the monitor.
    Event stopRequested{Event::Reset::Manual};
    Event wakeMonitor;

    DownloadFileHandler outputFile;
    KivDFileManager resumeFile;

    WriteBacklog backlog;
    JobQueue downloadingJobs;
    JobQueue serializationJobs;

private:
    bool movePartialFile();
    void adoptPreferences();
    bool validateFilePart();
    bool canResume();
    const wchar_t* obstacleToResuming();
    KivDHeaders buildKivDHeaders() const;
    bool compareKivDHeaders(KivDHeaders stored) const;
    bool createOutputFolder();
    bool createPartialFile();
    bool sizePartialFile();

    bool targetIsFree(const wchar_t* action);

    /// All three set lastError(), and are always false.
    bool failWith(DLEErrorInfo error);
    bool failWith(const DownloadError& error);
    bool failWithFileError(const std::wstring& path);

    bool createdOutputFolder_ = false;
    bool createdOutputFile_ = false;

    std::vector<IDleIntercept*> intercepts_;
    NamedLock interceptLock_{L"DownloadGlobalData::interceptLock"};

    mutable NamedLock errorLock_{L"DownloadGlobalData::errorLock"};
    std::map<DownloadErrorType, std::vector<DownloadError>> errorStore_;
    RetryPolicy retryPolicy_;
    DLEErrorInfo lastError_;
};
