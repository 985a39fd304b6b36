#pragma once

#include "core/sync/Event.h"
#include "core/sync/NamedLock.h"
#include "core/sync/Thread.h"
#include "download/zip/ArchiveEntryNames.h"
#include "download/zip/UnzipHandler.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zerva::PackageDownloadManager {

enum class ExtractionState : std::uint32_t { Prepared = 0, StopRequested = 1, Running = 2, Completed = 3, Failed = 4 };

struct ExtractionOrder {
    std::wstring archivePath; ///< The partial file, which need not exist yet.
    std::uint64_t archiveSize = 0;
    std::uint32_t segmentSize = 0;
    std::wstring destination;
    CompressionMode compressionMode = CompressionMode::Zip;
};

/// Unzips an archive while it is being downloaded. Its thread waits for the central directory, and then hands each
/// entry to one of three unzip threads as soon as the segments that the entry lies in are on disk.
///
/// One owner starts, stops and waits. Any thread may report segments and read the state.
class FileExtractManager {
public:
    /// `ended` is set when an extraction is over, however it went.
    explicit FileExtractManager(Event& ended) : ended_(ended) {}
    ~FileExtractManager() { stopAndWait(); }

    /// Forgets an earlier extraction and its segments. When no thread can be started, the state is Failed.
    bool startExtraction(ExtractionOrder order);

    void reportSegment(std::uint32_t index);
    void reportAllSegments() noexcept;

    void requestStop() noexcept { conclude(ExtractionState::StopRequested); }
    void stopAndWait() noexcept;

    ExtractionState state() const noexcept { return state_; }

    /// True until no thread is left that reads the archive or writes a file, which can be after a failure is known.
    bool isActive() const noexcept { return active_; }

    std::uint64_t extractedBytes() const noexcept { return extractedBytes_; }
    ArchiveEntryNames entryNames() const;

private:
    struct ZipEntryJob {
        ZipEntry entry;
        std::uint64_t endSegment;
    };

    /// The entries that begin in one segment, in the order in which they lie in the file.
    struct JobGroup {
        std::uint64_t firstMissingSegment;
        std::deque<ZipEntryJob> jobs;
    };

    void extractionThread();
    bool awaitCentralDirectory(UnzipHandler& reader);
    std::optional<std::vector<JobGroup>> buildEntryList(UnzipHandler& reader);
    void extractEntries(std::vector<JobGroup> groups);
    void dispatch(std::vector<JobGroup> groups);

    void unzipHelperThread();
    std::optional<ZipEntryJob> takeJob();
    bool extractWithRetry(UnzipHandler& reader, const ZipEntryJob& job);
    static ExtractReply onUnzipProgress(const ExtractProgressEvent* event);

    /// Needs the lock.
    bool isSegmentDone(std::uint64_t index) const { return allSegmentsDone_ || completedSegments_.contains(index); }
    bool areSegmentsDone(std::uint64_t first, std::uint64_t last) const;

    /// Both answer false when the extraction has been stopped or has failed.
    bool awaitSegments(std::uint64_t first, std::uint64_t last);
    bool awaitReportAfter(std::uint64_t reportCount);

    bool isRunning() const noexcept { return state_ == ExtractionState::Running; }
    std::uint64_t segmentOf(std::uint64_t offset) const noexcept { return offset / order_.segmentSize; }
    std::uint64_t lastSegment() const noexcept { return segmentOf(order_.archiveSize - 1); }

    /// The first outcome stands.
    void conclude(ExtractionState outcome) noexcept;

    Event& ended_;
    ExtractionOrder order_;
    std::atomic<ExtractionState> state_ = ExtractionState::Prepared;
    std::atomic<bool> active_ = false;
    std::atomic<std::uint64_t> extractedBytes_ = 0;

    mutable NamedLock lock_{L"FileExtractManager"};
    Condition segmentReported_;
    Condition jobQueued_;
    std::set<std::uint64_t> completedSegments_;
    bool allSegmentsDone_ = false;
    std::atomic<std::uint64_t> reportCount_ = 0;
    std::deque<ZipEntryJob> readyJobs_;
    bool allJobsQueued_ = false;
    ArchiveEntryNames entryNames_;

    Thread thread_;
};

} // namespace zerva::PackageDownloadManager
