#pragma once

#include "download/engine/jobs/DownloadJob.h"

/// Fetches one segment with a ranged request. After a pause it asks only for the rest.
class SegmentDownloadJob final : public DownloadJob {
public:
    /// The first `bytesOnDisk` bytes, fewer than all, were left in the partial file by an earlier download.
    SegmentDownloadJob(DownloadGlobalData& download, const Segment& segment, std::uint32_t bytesOnDisk) noexcept;

private:
    bool downloadAllPendingBytes(Run& run) override;
    void reset() noexcept override;

    void prepareBuffer();
    bool receiveRest(Run& run);
    void handOver();

    Segment segment_;
    std::uint32_t received_;
    std::uint32_t handedOver_;
};
