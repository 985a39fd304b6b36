#include "download/package/FileExtractManager.h"

#include "core/ScopeExit.h"
#include "core/log/LoggerHolder.h"
#include "core/sync/Clock.h"

#include <algorithm>
#include <array>

namespace zerva::PackageDownloadManager {
namespace {

constexpr const wchar_t* kComponent = L"FileExtractManager";
constexpr std::size_t kUnzipThreads = 3;
constexpr auto kRetryPause = 100ms;

} // namespace

bool FileExtractManager::startExtraction(ExtractionOrder order)
{
    stopAndWait();
    {
        const NamedLockGuard guard(lock_);
        order_ = std::move(order);
        completedSegments_.clear();
        readyJobs_.clear();
        entryNames_.clear();
        allSegmentsDone_ = allJobsQueued_ = false;
        extractedBytes_ = 0;
        state_ = ExtractionState::Running;
        active_ = true;
    }

    const auto end = [this] {
        conclude(ExtractionState::Failed);
        active_ = false;
        ended_.set();
    };
    ScopeExit notStarted(end);
    thread_ = startThread([this, end] {
        const ScopeExit ended(end);
        extractionThread();
    });
    if (thread_)
        notStarted.dismiss();
    return static_cast<bool>(thread_);
}

void FileExtractManager::reportSegment(std::uint32_t index)
{
    const NamedLockGuard guard(lock_);
    completedSegments_.insert(index);
    ++reportCount_;
    segmentReported_.notifyAll();
}

void FileExtractManager::reportAllSegments() noexcept
{
    const NamedLockGuard guard(lock_);
    allSegmentsDone_ = true;
    ++reportCount_;
    segmentReported_.notifyAll();
}

void FileExtractManager::stopAndWait() noexcept
{
    requestStop();
    thread_.join();
}

ArchiveEntryNames FileExtractManager::entryNames() const
{
    const NamedLockGuard guard(lock_);
    return entryNames_;
}

void FileExtractManager::extractionThread()
{
    getPDMLogger().debug(L"Starting the overlapped extraction.");
    UnzipHandler reader;
    // Making an entry's folders is the long part of this thread's work.
    reader.setProgressCallback(onUnzipProgress, this);
    if (!awaitCentralDirectory(reader))
        return;
    std::optional<std::vector<JobGroup>> groups = buildEntryList(reader);
    if (!groups)
        return;
    getPDMLogger().debug(L"zip file list is populated");
    extractEntries(std::move(*groups));
    conclude(ExtractionState::Completed);
}

bool FileExtractManager::awaitCentralDirectory(UnzipHandler& reader)
{
    // The record that says where the directory is may begin in the last segment but one.
    const std::uint64_t last = lastSegment();
    if (!awaitSegments(last == 0 ? 0 : last - 1, last))
        return false;

    for (;;) {
        const std::uint64_t reportsSeen = reportCount_;
        const bool wasWhole = areSegmentsDone(0, last);
        if (reader.openZip(order_.archivePath, order_.segmentSize))
            break;
        if (wasWhole) {
            getPDMLogger().error(kComponent, L"failed to open zip file %s", order_.archivePath);
            return false;
        }
        if (!awaitReportAfter(reportsSeen))
            return false;
    }
    getPDMLogger().debug(L"zip central directory marker is downloaded.");

    if (!awaitSegments(segmentOf(reader.centralDirectoryOffset()), last))
        return false;
    getPDMLogger().debug(L"zip central directory and filelist are downloaded ");
    return true;
}

std::optional<std::vector<FileExtractManager::JobGroup>> FileExtractManager::buildEntryList(UnzipHandler& reader)
{
    std::optional<std::vector<ZipEntry>> entries = reader.listEntries();
    if (!entries)
        return std::nullopt;

    ArchiveEntryNames names;
    for (const ZipEntry& entry : *entries) {
        if (!isRunning() || !reader.createFolderFor(entry, order_.destination))
            return std::nullopt;
        names.emplace(entry.name, entry.isFolder());
    }

    // The directory does not say how long a local header is, so an entry is taken to reach up to whatever follows it.
    std::ranges::stable_sort(*entries, {}, &ZipEntry::localHeaderOffset);
    std::vector<JobGroup> groups;
    for (ZipEntry& entry : *entries) {
        if (entry.isFolder())
            continue;
        const auto next = std::ranges::upper_bound(*entries, entry.localHeaderOffset, {}, &ZipEntry::localHeaderOffset);
        const std::uint64_t end = next != entries->end() ? next->localHeaderOffset : reader.centralDirectoryOffset();
        const std::uint64_t startSegment = segmentOf(entry.localHeaderOffset);
        if (groups.empty() || groups.back().firstMissingSegment != startSegment)
            groups.push_back({startSegment, {}});
        groups.back().jobs.push_back({std::move(entry), segmentOf(end - 1)});
    }

    const NamedLockGuard guard(lock_);
    entryNames_ = std::move(names);
    return groups;
}

void FileExtractManager::extractEntries(std::vector<JobGroup> groups)
{
    std::array<Thread, kUnzipThreads> helpers;
    ScopeExit releaseHelpers([this] { conclude(ExtractionState::Failed); });
    for (Thread& helper : helpers) {
        helper = startThread([this] { unzipHelperThread(); });
        if (!helper)
            return;
    }
    dispatch(std::move(groups));
    releaseHelpers.dismiss();

    getPDMLogger().debug(L"All are added and waiting for helper threads to complete");
    for (Thread& helper : helpers)
        helper.join();
    getPDMLogger().debug(L"All helper threads have completed");
}

void FileExtractManager::dispatch(std::vector<JobGroup> groups)
{
    const auto queueReadyJobs = [this](JobGroup& group) {
        while (!group.jobs.empty()) {
            if (group.jobs.front().endSegment < group.firstMissingSegment) {
                readyJobs_.push_back(std::move(group.jobs.front()));
                group.jobs.pop_front();
            } else if (isSegmentDone(group.firstMissingSegment)) {
                ++group.firstMissingSegment;
            } else {
                break;
            }
        }
    };

    const NamedLockGuard guard(lock_);
    segmentReported_.wait(lock_, [&] {
        std::ranges::for_each(groups, queueReadyJobs);
        std::erase_if(groups, [](const JobGroup& group) { return group.jobs.empty(); });
        allJobsQueued_ = groups.empty();
        jobQueued_.notifyAll();
        return allJobsQueued_ || !isRunning();
    });
}

void FileExtractManager::unzipHelperThread()
{
    ScopeExit failed([this] { conclude(ExtractionState::Failed); });
    getPDMLogger().debug(L"Starting helper thread function for unzipping %s at %s", order_.archivePath,
                         order_.destination);
    UnzipHandler reader(order_.compressionMode);
    if (!reader.openZip(order_.archivePath, order_.segmentSize)) {
        getPDMLogger().error(kComponent, L"failed to open zip file %s in seperate thread", order_.archivePath);
        return;
    }
    reader.setProgressCallback(onUnzipProgress, this);

    std::optional<ZipEntryJob> job;
    do
        job = takeJob();
    while (job && extractWithRetry(reader, *job));
    if (!job)
        failed.dismiss();
    getPDMLogger().debug(L"Ending helper thread function for unzipping");
}

std::optional<FileExtractManager::ZipEntryJob> FileExtractManager::takeJob()
{
    const NamedLockGuard guard(lock_);
    jobQueued_.wait(lock_, [this] { return !readyJobs_.empty() || allJobsQueued_ || !isRunning(); });
    if (readyJobs_.empty() || !isRunning())
        return std::nullopt;
    ZipEntryJob job = std::move(readyJobs_.front());
    readyJobs_.pop_front();
    return job;
}

bool FileExtractManager::extractWithRetry(UnzipHandler& reader, const ZipEntryJob& job)
{
    const ZipEntry& entry = job.entry;
    if (reader.extractCurrentFile(entry, order_.destination))
        return true;
    if (!isRunning() || reader.refusedAPath())
        return false;

    Clock::current().pause(kRetryPause);
    getPDMLogger().warn(kComponent,
                        L"Error in extracting file position %lu numfile %lu with end segment %lu (retrying)",
                        entry.directoryPosition, entry.number, job.endSegment);
    if (reader.extractCurrentFile(entry, order_.destination))
        return true;
    getPDMLogger().error(kComponent, L"Error in extracting file position %lu numfile %lu with end segment %lu",
                         entry.directoryPosition, entry.number, job.endSegment);
    return false;
}

ExtractReply FileExtractManager::onUnzipProgress(const ExtractProgressEvent* event)
{
    auto& manager = *static_cast<FileExtractManager*>(event->context);
    manager.extractedBytes_ += event->byteCount;
    return manager.isRunning() ? ExtractReply::Continue : ExtractReply::Stop;
}

bool FileExtractManager::areSegmentsDone(std::uint64_t first, std::uint64_t last) const
{
    const NamedLockGuard guard(lock_);
    while (first <= last && isSegmentDone(first))
        ++first;
    return first > last;
}

bool FileExtractManager::awaitSegments(std::uint64_t first, std::uint64_t last)
{
    const NamedLockGuard guard(lock_);
    segmentReported_.wait(lock_, [&] { return areSegmentsDone(first, last) || !isRunning(); });
    return isRunning();
}

bool FileExtractManager::awaitReportAfter(std::uint64_t reportCount)
{
    const NamedLockGuard guard(lock_);
    segmentReported_.wait(lock_, [&] { return reportCount_ != reportCount || !isRunning(); });
    return isRunning();
}

void FileExtractManager::conclude(ExtractionState outcome) noexcept
{
    const NamedLockGuard guard(lock_);
    if (isRunning())
        state_ = outcome;
    segmentReported_.notifyAll();
    jobQueued_.notifyAll();
}

} // namespace zerva::PackageDownloadManager
