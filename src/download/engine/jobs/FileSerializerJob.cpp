#include "download/engine/jobs/FileSerializerJob.h"

#include "download/engine/DownloadGlobalData.h"
#include "download/engine/EngineLog.h"

FileSerializerJob::FileSerializerJob(DownloadGlobalData& download, Segment segment, std::uint32_t begin,
                                     std::uint32_t end) noexcept
    : BaseJob(segment.index), download_(download), segment_(std::move(segment)), begin_(begin), end_(end)
{
    if (isLastChunk())
        download_.backlog.add(segment_.length);
}

FileSerializerJob::~FileSerializerJob()
{
    if (isLastChunk())
        download_.backlog.remove(segment_.length);
}

JobResult FileSerializerJob::execute(std::uint32_t, const Event&)
{
    // The unzip threads wait for what is written here.
    if (download_.settings.preferences.overlappedExtraction)
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);

    if (!download_.outputFile.writeAtOffset(segment_.offset + begin_,
                                            {segment_.buffer.get() + begin_, end_ - begin_})) {
        download_.addError({DownloadErrorType::FileSystem, GetLastError(),
                            L"Failed to write the segment in the file which is to be downloaded"});
        engineLog().error(L"the fileS job (%d) failed to execute ", id());
        return JobResult::Failed;
    }
    download_.resumeFile.writeSegmentCounter(id(), end_);
    if (isLastChunk())
        confirmSegment();
    return JobResult::Finished;
}

void FileSerializerJob::confirmSegment()
{
    if (!download_.notifySegmentWritten(segment_)) {
        download_.addValidationError(id());
        engineLog().error(L"failed to validate the segment (%d)", id());
        download_.resumeFile.writeSegmentCounter(id(), 0);
        download_.createAndAddDownloadingJob(segment_, {.urgent = true});
        return;
    }

    // A single stream is written in order, and may have started over.
    if (download_.settings.isSingleStreamFileDownload)
        download_.bytesOnDisk = segment_.offset + segment_.length;
    else
        download_.bytesOnDisk += segment_.length;
    download_.completePendingSegment();
}
