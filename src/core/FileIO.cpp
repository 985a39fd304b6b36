#include "core/FileIO.h"

#include <algorithm>
#include <cstddef>

namespace {

/// One ReadFile or WriteFile call takes a 32-bit count.
constexpr std::size_t kLargestTransfer = 64 * 1024 * 1024;

template <typename Byte, typename Transfer>
bool transferAll(const UniqueFile& file, Byte* bytes, std::size_t size, Transfer transfer, DWORD errorWhenStuck)
{
    for (std::size_t done = 0; done < size;) {
        DWORD count = 0;
        if (!transfer(file.get(), bytes + done, static_cast<DWORD>(std::min(size - done, kLargestTransfer)), &count,
                      nullptr))
            return false;
        if (count == 0) {
            SetLastError(errorWhenStuck);
            return false;
        }
        done += count;
    }
    return true;
}

} // namespace

UniqueFile openFile(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags)
{
    return UniqueFile(CreateFileW(path.c_str(), access, sharing, nullptr, disposition, flags, nullptr));
}

UniqueFile openForReading(const std::wstring& path, DWORD sharing)
{
    return openFile(path, GENERIC_READ, sharing, OPEN_EXISTING);
}

UniqueFile createForWriting(const std::wstring& path, DWORD sharing)
{
    return openFile(path, GENERIC_WRITE, sharing, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
}

std::optional<std::uint64_t> fileSize(const UniqueFile& file)
{
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size))
        return std::nullopt;
    return size.QuadPart;
}

bool seekTo(const UniqueFile& file, std::uint64_t offset)
{
    return SetFilePointerEx(file.get(), LARGE_INTEGER{.QuadPart = static_cast<LONGLONG>(offset)}, nullptr, FILE_BEGIN);
}

bool readExactly(const UniqueFile& file, void* buffer, std::size_t size)
{
    return transferAll(file, static_cast<std::byte*>(buffer), size, ReadFile, ERROR_HANDLE_EOF);
}

std::optional<std::string> readAll(const UniqueFile& file, std::uint64_t limit)
{
    const auto size = fileSize(file);
    if (!size)
        return std::nullopt;

    std::string bytes;
    try {
        bytes.resize(std::min(*size, limit));
    } catch (const std::exception&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return std::nullopt;
    }
    if (!readExactly(file, bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

bool writeAll(const UniqueFile& file, const void* data, std::size_t size)
{
    return transferAll(file, static_cast<const std::byte*>(data), size, WriteFile, ERROR_WRITE_FAULT);
}
