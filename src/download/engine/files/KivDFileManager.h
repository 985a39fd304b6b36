#pragma once

#include "download/engine/files/DownloadFileHandler.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

/// Which download a partial file belongs to.
using KivDHeaders = std::map<std::wstring, std::wstring>;

/// The resume-state file, which says how much of each segment is in the partial file. Its layout is fixed:
///
///     Zerva_Download_001                                    18 bytes
///     the bytes on disk, as "%20lu\n"                       21 bytes for each of the segments 0 to N; zeros if
///     unwritten <headers>@START@key{|}value@END@...</headers>         UTF-8
///
/// N is the number of full segments. Only the counters may be written while jobs run.
class KivDFileManager {
public:
    /// Opens the file of an earlier download.
    bool init(const std::wstring& path);

    /// A failure is logged, and only costs the ability to resume.
    void create(const std::wstring& path, const KivDHeaders& headers, std::uint32_t fullSegments);

    void close() { file_.close(); }

    /// Closes and deletes the file, if this object was ever given one.
    bool remove();

    bool isValidKivDFile();
    std::optional<KivDHeaders> readKivDMetaInfo();

    /// Does nothing without a file.
    void writeSegmentCounter(std::uint32_t index, std::uint32_t bytes);

    /// 0 when it cannot be read. The file may be damaged, so the number may be any.
    std::uint64_t readSegmentCounter(std::uint32_t index);

private:
    DownloadFileHandler file_;
    std::wstring path_;
};
