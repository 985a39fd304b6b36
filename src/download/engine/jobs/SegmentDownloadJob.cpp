#include "download/engine/jobs/SegmentDownloadJob.h"

#include "download/engine/EngineLog.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kChunkSize = 256 * 1024;

} // namespace

SegmentDownloadJob::SegmentDownloadJob(DownloadGlobalData& download, const Segment& segment,
                                       std::uint32_t bytesOnDisk) noexcept
    : DownloadJob(download, segment.index), segment_{segment.index, segment.length, segment.offset},
      received_(bytesOnDisk), handedOver_(bytesOnDisk)
{
}

bool SegmentDownloadJob::downloadAllPendingBytes(Run& run)
{
    if (!segment_.buffer)
        prepareBuffer();

    const std::uint64_t start = download().startAddress + segment_.offset;
    if (!run.http.openRangeRequest(start + received_, start + segment_.length - 1)) {
        engineLog().trace(L"downloadAllPendingBytesForOneSegment: failed to init the http downloader for job(%d)",
                          id());
        return fail(run, run.http.error());
    }

    // Nothing may come between the last byte and its validation, or a pause would leave a segment that only looks done.
    if (!receiveRest(run) || !validateSegment(segment_))
        return false;
    handOver();
    return true;
}

void SegmentDownloadJob::reset() noexcept
{
    // The serializer may still be writing from the old buffer.
    segment_.buffer.reset();
    received_ = 0;
    handedOver_ = 0;
}

void SegmentDownloadJob::prepareBuffer()
{
    segment_.allocateBuffer();
    if (received_ > 0 && !download().outputFile.readAtOffset(segment_.offset, segment_.bytes().first(received_)))
        received_ = handedOver_ = 0;
}

bool SegmentDownloadJob::receiveRest(Run& run)
{
    const std::size_t readSize = download().settings.preferences.readSize;
    while (received_ < segment_.length) {
        if (!isFastMode() && received_ - handedOver_ >= kChunkSize)
            handOver();
        if (!mayRead(run))
            return false;

        const std::span<char> rest = segment_.bytes().subspan(received_);
        const auto count = isFastMode() ? run.http.readData(rest.first(std::min(rest.size(), readSize)))
                                        : run.http.readAvailableData(rest);
        if (!count) {
            engineLog().trace(L"error in downloading by job (%d)", id());
            return fail(run, run.http.error());
        }
        if (*count == 0)
            return failAsCutShort(run, received_, segment_.length);

        received_ += static_cast<std::uint32_t>(*count);
        download().totalReceived += *count;
        run.stats.noteReceived(*count);
    }
    return true;
}

void SegmentDownloadJob::handOver()
{
    download().createAndAddSerializationJob(segment_, handedOver_, received_);
    handedOver_ = received_;
    noteProgress(received_);
}
