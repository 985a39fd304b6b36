#pragma once

#include "download/engine/jobs/Segment.h"

#include <cstdint>

class DownloadGlobalData;

/// Cuts the bytes of a download into segments of one size, and a shorter last one unless the size divides them.
class SegmentGrid {
public:
    SegmentGrid(std::uint64_t total, std::uint32_t segmentSize, bool overlappedExtraction) noexcept
        : total_(total), size_(segmentSize), overlapped_(overlappedExtraction)
    {
    }

    std::uint32_t fullSegments() const noexcept { return static_cast<std::uint32_t>(total_ / size_); }
    std::uint32_t count() const noexcept { return fullSegments() + (total_ % size_ != 0 ? 1 : 0); }

    /// Without a buffer.
    Segment at(std::uint32_t index) const noexcept;

    /// An overlapped extraction wants the end of an archive first, for its central directory.
    bool isUrgent(std::uint32_t index) const noexcept;

private:
    std::uint64_t total_;
    std::uint64_t size_;
    bool overlapped_;
};

/// Queues a job for each segment that a prepared download still lacks, and sets its count of pending segments.
/// What an earlier download left in the partial file is validated and announced first. False when memory has run out.
bool planSegments(DownloadGlobalData& download);
