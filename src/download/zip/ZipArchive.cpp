#include "download/zip/ZipArchive.h"

#include "core/FileIO.h"
#include "core/text/Strings.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

namespace {

// minizip keeps the offsets of the central directory and of the local headers to itself, and a file that is still
// arriving cannot be read without them. These are the records and the fields that hold them.
namespace EndRecord {
constexpr std::string_view kSignature = "PK\5\6";
constexpr std::size_t kDirectorySize = 12, kDirectoryOffset = 16, kSize = 22, kLongestComment = 0xFFFF;
} // namespace EndRecord

namespace Zip64Locator {
constexpr std::string_view kSignature = "PK\6\7";
constexpr std::size_t kRecordOffset = 8, kSize = 20;
} // namespace Zip64Locator

namespace Zip64EndRecord {
constexpr std::string_view kSignature = "PK\6\6";
constexpr std::size_t kDirectorySize = 40, kDirectoryOffset = 48, kSize = 56;
} // namespace Zip64EndRecord

namespace CentralRecord {
constexpr std::string_view kSignature = "PK\1\2";
constexpr std::size_t kCompressedSize = 20, kUncompressedSize = 24, kLocalHeaderOffset = 42, kSize = 46;
} // namespace CentralRecord

constexpr std::uint16_t kZip64ExtraId = 1;
constexpr std::uint32_t kSeeZip64Extra = 0xFFFFFFFF;
constexpr unsigned kEncryptedFlag = 1;
constexpr unsigned kStoredMethod = 0;

/// 0 for a field that the record is too short to hold.
template <typename Number>
Number field(std::string_view record, std::size_t offset) noexcept
{
    Number number = 0;
    if (offset + sizeof number <= record.size())
        std::memcpy(&number, record.data() + offset, sizeof number);
    return number;
}

std::optional<std::uint64_t> localHeaderOffsetOf(std::string_view record, std::string_view extra)
{
    const auto offset = field<std::uint32_t>(record, CentralRecord::kLocalHeaderOffset);
    if (offset != kSeeZip64Extra)
        return offset;

    // The 64-bit block holds only those numbers that did not fit, the sizes first.
    std::size_t position = 0;
    for (const std::size_t size : {CentralRecord::kUncompressedSize, CentralRecord::kCompressedSize})
        position += field<std::uint32_t>(record, size) == kSeeZip64Extra ? sizeof(std::uint64_t) : 0;

    constexpr std::size_t kBlockHeaderSize = 4;
    while (extra.size() >= kBlockHeaderSize) {
        const std::string_view block = extra.substr(kBlockHeaderSize, field<std::uint16_t>(extra, 2));
        if (field<std::uint16_t>(extra, 0) == kZip64ExtraId && position + sizeof(std::uint64_t) <= block.size())
            return field<std::uint64_t>(block, position);
        extra.remove_prefix(kBlockHeaderSize + block.size());
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<ZipArchive> ZipArchive::open(const std::wstring& path, DWORD sharing, std::uint32_t segmentSize)
{
    UniqueFile file = openForReading(path, sharing);
    const std::optional<std::uint64_t> size = fileSize(file);
    if (!size)
        return nullptr;
    auto archive = std::make_unique<ZipArchive>(std::move(file), *size, segmentSize);
    return archive->locateCentralDirectory() && archive->attachReader() ? std::move(archive) : nullptr;
}

ZipArchive::ZipArchive(UniqueFile file, std::uint64_t size, std::uint32_t segmentSize)
    : file_(std::move(file), size, segmentSize)
{
}

ZipArchive::~ZipArchive()
{
    unzClose(reader_);
}

std::optional<std::vector<ZipEntry>> ZipArchive::listEntries()
{
    // The directory is read to its end: writers that know no better let the count of entries wrap at 65,536.
    std::vector<ZipEntry> entries;
    for (std::uint64_t position = directory_.offset; position < directory_.offset + directory_.size;) {
        unz_file_info64 info{};
        if (!goTo(position, entries.size()) ||
            unzGetCurrentFileInfo64(reader_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return std::nullopt;

        const std::size_t extraStart = CentralRecord::kSize + info.size_filename;
        const std::string record = readRecord(directory_.preambleSize + position, extraStart + info.size_file_extra);
        if (!record.starts_with(CentralRecord::kSignature))
            return std::nullopt;
        const std::string_view name = std::string_view(record).substr(CentralRecord::kSize, info.size_filename);
        const auto offset = localHeaderOffsetOf(record, std::string_view(record).substr(extraStart));
        if (!offset || *offset >= directory_.offset || name.find('\0') != std::string_view::npos)
            return std::nullopt;

        ZipEntry& entry = entries.emplace_back(ZipEntry{.name = fromUTF8String(name),
                                                        .externalAttributes = info.external_fa,
                                                        .number = entries.size(),
                                                        .directoryPosition = position,
                                                        .localHeaderOffset = directory_.preambleSize + *offset});
        std::ranges::replace(entry.name, L'/', L'\\');
        position += record.size() + info.size_file_comment;
    }

    unz_global_info64 declared{};
    if (unzGetGlobalInfo64(reader_, &declared) != UNZ_OK || entries.size() < declared.number_entry)
        return std::nullopt;
    return entries;
}

bool ZipArchive::openEntry(const ZipEntry& entry, Check check)
{
    unz_file_info64 info{};
    if (!goTo(entry.directoryPosition, entry.number) ||
        unzGetCurrentFileInfo64(reader_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;

    // minizip would hand out the bytes of some other methods as they are, and call that a success.
    const bool stored = info.compression_method == kStoredMethod;
    if ((info.flag & kEncryptedFlag) != 0 || (!stored && info.compression_method != Z_DEFLATED))
        return false;

    check_ = check;
    readFailed_ = false;
    bytesLeft_ = info.uncompressed_size;
    return unzOpenCurrentFile2(reader_, nullptr, nullptr, stored && check == Check::None) == UNZ_OK;
}

std::string ZipArchive::readLocalExtraField()
{
    std::string extra(std::max(unzGetLocalExtrafield(reader_, nullptr, 0), 0), '\0');
    extra.resize(std::max(unzGetLocalExtrafield(reader_, extra.data(), extra.size()), 0));
    return extra;
}

std::size_t ZipArchive::readEntry(std::span<char> buffer)
{
    const int count = unzReadCurrentFile(reader_, buffer.data(), buffer.size());
    if (count < 0) {
        readFailed_ = true;
        return 0;
    }
    bytesLeft_ -= count;
    return count;
}

bool ZipArchive::closeEntry()
{
    // minizip compares the CRC only of an entry that came out at its full size.
    const bool intact = unzCloseCurrentFile(reader_) == UNZ_OK && bytesLeft_ == 0;
    return !readFailed_ && (intact || check_ == Check::None);
}

bool ZipArchive::locateCentralDirectory()
{
    if (file_.size() < EndRecord::kSize)
        return false;
    const std::uint64_t tailOffset =
        file_.size() - std::min<std::uint64_t>(file_.size(), EndRecord::kSize + EndRecord::kLongestComment);
    const std::string tail = readRecord(tailOffset, file_.size() - tailOffset);
    const std::size_t found = tail.rfind(EndRecord::kSignature, tail.size() - EndRecord::kSize);
    if (found == std::string::npos)
        return false;

    std::uint64_t end = tailOffset + found;
    directory_.size = field<std::uint32_t>(tail, found + EndRecord::kDirectorySize);
    directory_.offset = field<std::uint32_t>(tail, found + EndRecord::kDirectoryOffset);

    const std::string locator = readRecord(end - Zip64Locator::kSize, Zip64Locator::kSize);
    if (locator.starts_with(Zip64Locator::kSignature)) {
        end = field<std::uint64_t>(locator, Zip64Locator::kRecordOffset);
        const std::string record = readRecord(end, Zip64EndRecord::kSize);
        if (!record.starts_with(Zip64EndRecord::kSignature))
            return false;
        directory_.size = field<std::uint64_t>(record, Zip64EndRecord::kDirectorySize);
        directory_.offset = field<std::uint64_t>(record, Zip64EndRecord::kDirectoryOffset);
    }

    if (directory_.size > end || directory_.offset > end - directory_.size)
        return false;
    directory_.preambleSize = end - directory_.size - directory_.offset;
    return true;
}

bool ZipArchive::attachReader()
{
    zlib_filefunc64_def io{};
    io.opaque = this;
    io.zopen64_file = [](voidpf self, const void*, int) { return self; };
    io.zread_file = [](voidpf self, voidpf, void* buffer, uLong size) -> uLong {
        auto& archive = *static_cast<ZipArchive*>(self);
        const std::size_t count = archive.file_.readAt(archive.position_, {static_cast<char*>(buffer), size});
        archive.position_ += count;
        return count;
    };
    io.ztell64_file = [](voidpf self, voidpf) -> ZPOS64_T { return static_cast<ZipArchive*>(self)->position_; };
    io.zseek64_file = [](voidpf self, voidpf, ZPOS64_T offset, int origin) -> long {
        auto& archive = *static_cast<ZipArchive*>(self);
        if (origin != ZLIB_FILEFUNC_SEEK_CUR)
            archive.position_ = origin == ZLIB_FILEFUNC_SEEK_END ? archive.file_.size() : 0;
        archive.position_ += offset;
        return 0;
    };
    io.zclose_file = [](voidpf, voidpf) { return 0; };

    // Asked only after a short read, which within a record is always an error.
    io.zerror_file = [](voidpf, voidpf) { return 1; };

    reader_ = unzOpen2_64(this, &io);
    return reader_ != nullptr;
}

bool ZipArchive::goTo(std::uint64_t directoryPosition, std::uint64_t number)
{
    const unz64_file_pos position{directoryPosition, number};
    return unzGoToFilePos64(reader_, &position) == UNZ_OK;
}

/// Empty unless the whole record is there.
std::string ZipArchive::readRecord(std::uint64_t offset, std::size_t size)
{
    std::string record(size, '\0');
    return file_.readAt(offset, record) == size ? record : std::string();
}
