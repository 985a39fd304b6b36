#pragma once

#include "download/engine/jobs/DownloadJob.h"

/// Fetches the whole file with one plain request, and cuts it into segments as it arrives. Every run starts over.
/// The job itself counts as one pending segment until the stream has ended.
class StreamDownloadJob final : public DownloadJob {
public:
    explicit StreamDownloadJob(DownloadGlobalData& download) noexcept : DownloadJob(download, 0) {}

private:
    bool downloadAllPendingBytes(Run& run) override;

    /// The length of the stream.
    std::optional<std::uint64_t> receiveSegments(Run& run, std::optional<std::uint64_t> expected);

    /// Fewer bytes than the buffer holds only at the end of the stream.
    std::optional<std::size_t> fill(Run& run, std::span<char> buffer);

    void keepResponseHeaders(HttpDownloader& http);

    bool isBeyondBound(std::uint64_t length) const noexcept;
    bool failAsTooLarge(Run& run, std::uint64_t length);
};
