#pragma once

#include <cstdint>
#include <memory>
#include <span>

/// One byte range of a download. Copies share the buffer, which lives as long as a job needs it: a download job fills
/// it from the front, while serializer jobs write out what it has handed over.
struct Segment {
    std::uint32_t index = 0;
    std::uint32_t length = 0;

    /// In the partial file.
    std::uint64_t offset = 0;

    std::shared_ptr<char[]> buffer;

    void allocateBuffer() { buffer = std::make_shared_for_overwrite<char[]>(length); }
    std::span<char> bytes() const noexcept { return {buffer.get(), length}; }
};
