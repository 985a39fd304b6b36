#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

constexpr std::uint32_t kMinSegmentSize = 64 * 1024;
constexpr std::uint32_t kDefaultSegmentSize = 2 * 1024 * 1024;
constexpr std::uint32_t kMaxSegmentSize = 4 * 1024 * 1024;
constexpr std::uint32_t kDefaultMaxRetryAfterSeconds = 60;

/// The size into which the engine really cuts a file, and by which its events number the segments.
constexpr std::uint32_t effectiveSegmentSize(std::uint32_t preferred) noexcept
{
    return std::clamp(preferred, kMinSegmentSize, kMaxSegmentSize);
}

/// What a client may tune in a download.
struct DLEPreferences {
    /// Allows 50 threads (40 by default) in place of 15 (12), and adapts their number three times as often.
    bool newAdaptiveAlgorithm = false;

    /// The fast mode: large reads with no pause between them, and one write for each segment.
    bool useThornwhaleDownload = false;

    /// The archive is unzipped as it arrives: its end is fetched first, and the partial file keeps its name.
    bool overlappedExtraction = false;

    std::uint32_t readSize = 128 * 1024;

    /// An empty text keeps what an earlier set of preferences gave.
    std::wstring proxyUser;
    std::wstring proxyPassword;

    std::uint32_t segmentSize = kDefaultSegmentSize;

    /// 0, or a number out of range, leaves the choice to the engine.
    std::uint32_t threadCount = 0;

    /// The part of the file to fetch. A count of 0 reaches to its end.
    std::uint64_t startAddress = 0;
    std::uint64_t bytesToDownload = 0;

    /// One plain request, with no size query, no ranges and no resume state.
    bool singleStream = false;

    /// For a small document: a single stream that is, or inflates to, more bytes fails the download. 0 sets no bound.
    std::uint64_t largestStream = 0;

    /// Has no effect: a client's single stream always offers to take gzip.
    bool compressionHeader = true;

    /// Sent with every request. A line break in a name or a value is refused.
    std::map<std::wstring, std::wstring> extraHeaders;

    /// Makes the statuses 408, 429, 503 and 504 fatal.
    bool noRetryOnSpecificHttpErrors = false;

    /// A server that asks for a longer wait ends the download.
    std::uint32_t maxRetryAfterSeconds = kDefaultMaxRetryAfterSeconds;

    /// `extraHeaders` take the place of the earlier ones instead of joining them.
    bool replaceHeaders = false;
};
