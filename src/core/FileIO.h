#pragma once

#include "core/Handles.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// Whole transfers on file handles. Nothing here logs, and a failure leaves its system error for the caller.

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

UniqueFile openFile(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition,
                    DWORD flags = FILE_ATTRIBUTE_NORMAL);

UniqueFile openForReading(const std::wstring& path, DWORD sharing = kShareAll);

/// Creates or empties the file. A link at the path is opened itself and never followed.
UniqueFile createForWriting(const std::wstring& path, DWORD sharing = FILE_SHARE_READ);

std::optional<std::uint64_t> fileSize(const UniqueFile& file);

bool seekTo(const UniqueFile& file, std::uint64_t offset);

/// False also when the file ends first.
bool readExactly(const UniqueFile& file, void* buffer, std::size_t size);

/// The first `limit` bytes of a file that has just been opened. Empty also when they do not fit into memory.
std::optional<std::string> readAll(const UniqueFile& file,
                                   std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

bool writeAll(const UniqueFile& file, const void* data, std::size_t size);

inline bool writeAll(const UniqueFile& file, std::string_view bytes)
{
    return writeAll(file, bytes.data(), bytes.size());
}
