#include "download/zip/ArchiveFile.h"

#include <algorithm>
#include <cstring>

ArchiveFile::ArchiveFile(UniqueFile file, std::uint64_t size, std::uint32_t segmentSize)
    : file_(std::move(file)), size_(size), segmentSize_(segmentSize)
{
}

std::size_t ArchiveFile::readAt(std::uint64_t offset, std::span<char> buffer) noexcept
{
    std::size_t done = 0;
    while (done < buffer.size() && offset < size_) {
        const Window& window = windowFor(offset);
        if (!window.holds(offset))
            break;
        const std::size_t start = offset - window.offset;
        const std::size_t count = std::min(buffer.size() - done, window.size - start);
        std::memcpy(buffer.data() + done, window.bytes.get() + start, count);
        done += count;
        offset += count;
    }
    return done;
}

void ArchiveFile::forgetReadAhead() noexcept
{
    for (Window& window : windows_)
        window.size = 0;
}

const ArchiveFile::Window& ArchiveFile::windowFor(std::uint64_t offset) noexcept
{
    Window& window = windows_[0];
    if (window.holds(offset))
        return window;

    // A window that was read to its end moves on; after a jump it is the other one's turn.
    if (offset != window.offset + window.size || windows_[1].holds(offset))
        std::swap(window, windows_[1]);
    if (window.holds(offset))
        return window;

    std::uint64_t wanted = std::min<std::uint64_t>(kWindowSize, size_ - offset);
    if (segmentSize_ != 0)
        wanted = std::min(wanted, segmentSize_ - offset % segmentSize_);

    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    window.offset = offset;
    window.size = ReadFile(file_.get(), window.bytes.get(), static_cast<DWORD>(wanted), &count, &position) ? count : 0;
    return window;
}
