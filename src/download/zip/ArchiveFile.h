#pragma once

#include "core/Handles.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

/// Reads an archive at any offset, and ahead of what is asked, since zip records are read a few bytes at a time.
class ArchiveFile {
public:
    /// A file that is still arriving does so in whole segments. With their size given, nothing is read ahead beyond
    /// the segment that was asked for, so bytes that have yet to arrive are never remembered.
    ArchiveFile(UniqueFile file, std::uint64_t size, std::uint32_t segmentSize);

    std::uint64_t size() const noexcept { return size_; }

    /// Fewer bytes than asked for at the end of the file, and after an error.
    std::size_t readAt(std::uint64_t offset, std::span<char> buffer) noexcept;

    void forgetReadAhead() noexcept;

private:
    static constexpr std::size_t kWindowSize = 256 * 1024;

    struct Window {
        std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(kWindowSize);
        std::uint64_t offset = 0;
        std::size_t size = 0;

        bool holds(std::uint64_t position) const noexcept { return position >= offset && position - offset < size; }
    };

    const Window& windowFor(std::uint64_t offset) noexcept;

    UniqueFile file_;
    std::uint64_t size_;
    std::uint32_t segmentSize_;

    /// Reading alternates between the central directory and the entries. The one used last comes first.
    std::array<Window, 2> windows_;
};
