#pragma once

#include "download/engine/jobs/BaseJob.h"
#include "download/engine/jobs/Segment.h"

class DownloadGlobalData;

/// Writes one chunk of a segment to the partial file and records it in the resume state. The chunk that ends a segment,
/// which has been validated by then, also announces it.
class FileSerializerJob final : public BaseJob {
public:
    FileSerializerJob(DownloadGlobalData& download, Segment segment, std::uint32_t begin, std::uint32_t end) noexcept;
    ~FileSerializerJob() override;

    JobResult execute(std::uint32_t threadNumber, const Event& interrupted) override;

private:
    bool isLastChunk() const noexcept { return end_ == segment_.length; }
    void confirmSegment();

    DownloadGlobalData& download_;
    const Segment segment_;
    const std::uint32_t begin_;
    const std::uint32_t end_;
};
