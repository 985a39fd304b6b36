#include "download/engine/SegmentPlan.h"

#include "download/engine/DownloadGlobalData.h"
#include "download/engine/EngineLog.h"

#include <algorithm>
#include <new>

namespace {

/// The full segments at the end of an archive that an overlapped extraction wants first.
constexpr std::uint64_t kUrgentSegments = 5;

SegmentGrid gridOf(const DownloadGlobalData& download) noexcept
{
    const DLEPreferences& preferences = download.settings.preferences;
    return {download.bytesToDownload, preferences.segmentSize, preferences.overlappedExtraction};
}

void createSegmentsAndJobs(DownloadGlobalData& download)
{
    if (download.settings.isSingleStreamFileDownload) {
        download.createAndAddDownloadingJob({}, {});
    } else {
        engineLog().trace(L"Segment Size for current session is %d", download.settings.preferences.segmentSize);
        const SegmentGrid grid = gridOf(download);
        for (std::uint32_t index = 0; index < grid.count(); ++index)
            download.createAndAddDownloadingJob(grid.at(index), {.urgent = grid.isUrgent(index)});
    }
    engineLog().trace(L"number of segments created %d", static_cast<int>(download.downloadingJobs.size()));
}

/// A counter is only a claim: the machine may have stopped before the bytes reached the disk.
bool adoptStoredSegment(DownloadGlobalData& download, Segment segment)
{
    segment.allocateBuffer();
    if (!download.outputFile.readAtOffset(segment.offset, segment.bytes()) ||
        !download.notifySegmentReceived(segment) || !download.notifySegmentWritten(segment))
        return false;
    engineLog().trace(L"already downloaded bytes for segment %d is %d", segment.index, segment.length);
    download.bytesOnDisk += segment.length;
    return true;
}

void createJobsFromResumeData(DownloadGlobalData& download)
{
    const SegmentGrid grid = gridOf(download);
    engineLog().trace(L"num of jobs to be created is %d", grid.fullSegments());
    for (std::uint32_t index = 0; index < grid.count(); ++index) {
        const Segment segment = grid.at(index);
        const std::uint64_t stored = download.resumeFile.readSegmentCounter(index);

        // Checking a large file takes a while, so a stop skips the rest.
        if (stored == segment.length && !download.stopRequested.isSet() && adoptStoredSegment(download, segment))
            continue;

        const auto usable = static_cast<std::uint32_t>(stored < segment.length ? stored : 0);
        if (usable > 0)
            engineLog().trace(L"partially downloaded bytes for segment %d is %d", index, usable);
        download.createAndAddDownloadingJob(segment, {.bytesOnDisk = usable, .urgent = grid.isUrgent(index)});
    }
    download.notifyProgress();
    engineLog().trace(L"number of jobs created when resuming from disk  are %d",
                      static_cast<int>(download.downloadingJobs.size()));
}

bool tryToPlan(DownloadGlobalData& download, void (*createJobs)(DownloadGlobalData&))
{
    try {
        createJobs(download);
        download.pendingSegments = static_cast<std::uint32_t>(download.downloadingJobs.size());
        return true;
    } catch (const std::bad_alloc&) {
        engineLog().error(L"failed to create a new segment");
        download.downloadingJobs.deleteAllJobs();
        download.bytesOnDisk = 0;
        return false;
    }
}

} // namespace

Segment SegmentGrid::at(std::uint32_t index) const noexcept
{
    const std::uint64_t offset = index * size_;
    return {index, static_cast<std::uint32_t>(std::min(size_, total_ - offset)), offset};
}

bool SegmentGrid::isUrgent(std::uint32_t index) const noexcept
{
    return overlapped_ && index + kUrgentSegments >= fullSegments();
}

bool planSegments(DownloadGlobalData& download)
{
    if (!download.freshDownload) {
        if (tryToPlan(download, createJobsFromResumeData))
            return true;
        download.createResumeFile();
        download.freshDownload = true;
    }
    return tryToPlan(download, createSegmentsAndJobs);
}
