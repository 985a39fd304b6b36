#pragma once

#include "core/text/Gzip.h"
#include "download/engine/jobs/DownloadJob.h"

#include <vector>

/// Fetches the whole file with one plain request, and cuts it into segments as it arrives. Every run starts over.
/// The job itself counts as one pending segment until the stream has ended.
///
/// A stream that comes as gzip is inflated as it arrives, so its segments, their validation and the partial file hold
/// what the server meant.
class StreamDownloadJob final : public DownloadJob {
public:
    explicit StreamDownloadJob(DownloadGlobalData& download) noexcept : DownloadJob(download, 0) {}

private:
    /// The state of a gzip stream, for one run.
    struct Inflation {
        GzipStream gzip;
        std::vector<char> input;
        std::span<const char> pending;
        std::uint64_t bodyBytes = 0;
        std::optional<std::uint64_t> bodyLength;
    };

    bool downloadAllPendingBytes(Run& run) override;

    /// The length of the stream.
    std::optional<std::uint64_t> receiveSegments(Run& run, std::optional<std::uint64_t> expected, Inflation* inflation);

    /// Fewer bytes than the buffer holds only at the end of the stream.
    std::optional<std::size_t> fill(Run& run, std::span<char> buffer, Inflation* inflation);

    // Each gives 0 at the end, and stores the error of a failure.
    std::optional<std::size_t> readBody(Run& run, std::span<char> buffer);
    std::optional<std::size_t> inflate(Run& run, Inflation& inflation, std::span<char> buffer);

    void keepResponseHeaders(HttpDownloader& http);

    bool isBeyondBound(std::uint64_t length) const noexcept;
    bool failAsTooLarge(Run& run, std::uint64_t length);
    bool failAsDamaged(Run& run);
};
