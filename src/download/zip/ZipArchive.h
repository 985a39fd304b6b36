#pragma once

#include "download/zip/ArchiveFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ZipEntry {
    std::wstring name; ///< With backslashes. Not to be trusted: it may lead anywhere.
    std::uint32_t externalAttributes = 0;
    std::uint64_t number = 0;
    std::uint64_t directoryPosition = 0;
    std::uint64_t localHeaderOffset = 0; ///< From the start of the file.

    bool isFolder() const noexcept { return name.ends_with(L'\\'); }
};

/// The structure of a zip file, and the data of one entry at a time. It logs nothing, and belongs to one thread.
class ZipArchive {
public:
    /// Null when the file cannot be opened or does not end as a zip does. Only its end has to be there yet.
    /// `segmentSize` is as for ArchiveFile.
    static std::unique_ptr<ZipArchive> open(const std::wstring& path, DWORD sharing, std::uint32_t segmentSize);

    ZipArchive(UniqueFile file, std::uint64_t size, std::uint32_t segmentSize);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    /// From the start of the file.
    std::uint64_t centralDirectoryOffset() const noexcept { return directory_.offset + directory_.preambleSize; }

    /// In the order of the central directory. Empty unless all of it can be read.
    std::optional<std::vector<ZipEntry>> listEntries();

    enum class Check {
        SizeAndCrc,
        None, ///< For stored data that is an encoding of its own, which the headers may or may not describe.
    };

    /// False also for an entry that is encrypted, or neither stored nor deflated.
    bool openEntry(const ZipEntry& entry, Check check);
    std::string readLocalExtraField();

    /// 0 when there is no more, be it at the end of the entry or where it is damaged.
    std::size_t readEntry(std::span<char> buffer);

    /// False when the entry could not be read, or fails its check.
    bool closeEntry();

    /// So that the next attempt reads what is on the disk by then.
    void forgetReadAhead() noexcept { file_.forgetReadAhead(); }

private:
    struct CentralDirectory {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;

        /// Bytes in front of the archive proper, which its offsets do not count.
        std::uint64_t preambleSize = 0;
    };

    bool locateCentralDirectory();
    bool attachReader();
    bool goTo(std::uint64_t directoryPosition, std::uint64_t number);
    std::string readRecord(std::uint64_t offset, std::size_t size);

    ArchiveFile file_;
    std::uint64_t position_ = 0;
    CentralDirectory directory_;
    void* reader_ = nullptr;

    Check check_ = Check::None;
    std::uint64_t bytesLeft_ = 0;
    bool readFailed_ = false;
};
