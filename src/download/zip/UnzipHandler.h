#pragma once

#include "download/zip/CompressionMode.h"
#include "download/zip/ExtractProgressEvent.h"
#include "download/zip/ZipArchive.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class Lzma2Decoder;

/// Unpacks package archives, and writes nothing outside the destination whatever they hold.
///
/// A handler belongs to one thread, but several may unpack one archive into one folder. Failures are logged, and leave
/// a partly written file where it is. An empty destination stands for the archive's path without its extension.
class UnzipHandler {
public:
    explicit UnzipHandler(CompressionMode mode = CompressionMode::Zip);

    /// The callback may be null.
    void setProgressCallback(ExtractProgressCallback callback, void* context) noexcept;

    /// Lets others go on writing the file. If it is still arriving, give the size of the segments that it arrives in.
    bool openZip(const std::wstring& path, std::uint32_t segmentSize = 0);
    bool openZipExclusive(const std::wstring& path);

    /// True when an archive was open.
    bool closeZip() noexcept;

    /// These two need an open archive.
    std::uint64_t centralDirectoryOffset() const noexcept { return archive_->centralDirectoryOffset(); }

    /// Empty when the central directory is damaged or has no entry, or when a name would lead out of the destination.
    std::optional<std::vector<ZipEntry>> listEntries();

    bool extractAll(const std::wstring& destination = {});

    /// The entry must come from listEntries(), of this handler or of another on the same archive.
    bool extractCurrentFile(const ZipEntry& entry, const std::wstring& destination = {});

    /// Creates the folder that a file entry needs, or that a folder entry stands for.
    bool createFolderFor(const ZipEntry& entry, const std::wstring& destination);

    /// Creates missing parents too. A folder that is there is not looked at again until the archive is closed.
    bool createDirectoryPath(const std::wstring& folder);

    /// After a failure: the file system refused a path for good, so trying the entry again cannot help.
    bool refusedAPath() const noexcept { return pathRefused_; }

private:
    /// Folders that an archive names are made with the callback asked between them, so that a cancel is seen.
    enum class FolderPace { Straight, AskBetween };

    bool createFolders(const std::wstring& folder, FolderPace pace);
    bool open(const std::wstring& path, DWORD sharing, std::uint32_t segmentSize);
    bool extractFile(const ZipEntry& entry, const std::wstring& path);
    bool copyEntry(const UniqueFile& file);
    std::unique_ptr<Lzma2Decoder> prepareDecoder();
    bool allocatePatiently(Lzma2Decoder& decoder);
    bool decodeEntry(Lzma2Decoder& decoder, const UniqueFile& file);
    bool writePiece(const UniqueFile& file, std::string_view bytes);
    ExtractReply report(ExtractEventType type, std::size_t byteCount = 0);
    std::span<char> buffer() const noexcept;

    CompressionMode mode_;
    std::unique_ptr<ZipArchive> archive_;
    std::wstring defaultDestination_;
    std::unordered_set<std::wstring> knownFolders_;
    std::unique_ptr<char[]> buffer_;
    ExtractProgressCallback callback_ = nullptr;
    ExtractProgressEvent event_;
    bool pathRefused_ = false;
};
