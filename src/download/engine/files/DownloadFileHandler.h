#pragma once

#include "core/Handles.h"
#include "core/sync/NamedLock.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

/// An open file that any thread may read and write at given offsets. Others may read it meanwhile.
/// A failure is logged, and leaves its system error for the caller.
class DownloadFileHandler {
public:
    /// The file must exist.
    bool init(const std::wstring& path);
    void close();
    bool isOpen() const;

    bool writeAtOffset(std::uint64_t offset, std::string_view bytes);

    /// False also when the file ends first.
    bool readAtOffset(std::uint64_t offset, std::span<char> buffer);

    std::optional<std::string> readWholeFile();

private:
    bool moveTo(std::uint64_t offset, const wchar_t* purpose);

    mutable NamedLock lock_{L"DownloadFileHandler"};
    UniqueFile file_;
};
