#pragma once

#include "core/Win32.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DirectoryEntry {
    std::wstring name;
    DWORD attributes = 0;

    bool isFolder() const noexcept { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
    bool isReparsePoint() const noexcept { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }
};

/// The entries that fit the pattern, without "." and "..", in the file system's order.
/// Empty when the folder cannot be listed to its end; the system error is left for the caller.
std::optional<std::vector<DirectoryEntry>> listDirectory(std::wstring_view folder, std::wstring_view pattern = L"*");
