/*
 * Writes ZIP archives with minizip and describes them in validation data. Content is streamed in
 * pieces from its reader to a sink, which stores the bytes in the archive or digests them, so
 * large entries need little memory. LZMA2 entries go through the encoder first and are stored as
 * they come out. An archive is complete only after closeArchive() has succeeded, and each failed
 * step throws.
 */
#include "support/product/Archive.h"

#include "core/Handles.h"
#include "core/text/Strings.h"
#include "support/TestFiles.h"

#include <lzma/Lzma2Enc.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace test {
namespace {

using Sink = std::function<void(std::string_view)>;

constexpr std::size_t kPieceSize = 256 * 1024;

/// Leaves room for data that grows when it is compressed.
constexpr std::uint64_t kLargestPlainEntry = 0xF000'0000;

void require(bool succeeded, const char* what)
{
    if (!succeeded)
        throw std::runtime_error(what);
}

// A reader fills the buffer except at the end, so each piece but the last has exactly pieceSize
// bytes. The segments of validationDataOf() depend on that. Empty content gives no piece at all.
void forEachPiece(const Content& content, std::size_t pieceSize, const Sink& sink)
{
    std::string buffer(std::min<std::uint64_t>(pieceSize, content.size()), '\0');
    const Content::Reader read = content.open();
    while (const std::size_t count = read(buffer))
        sink({buffer.data(), count});
}

void encodeLzma2(const Content& content, const Sink& sink)
{
    struct Input : ISeqInStream {
        Content::Reader read;
    };
    struct Output : ISeqOutStream {
        const Sink& sink;
    };
    // The encoder calls back with a pointer to the base struct, and the cast leads from there to
    // the reader behind it. A size of 0 tells it that the input has ended.
    Input input{{[](const ISeqInStream* self, void* buffer, std::size_t* size) {
                    *size = static_cast<const Input*>(self)->read({static_cast<char*>(buffer), *size});
                    return SZ_OK;
                }},
                content.open()};
    Output output{{[](const ISeqOutStream* self, const void* data, std::size_t size) {
                      static_cast<const Output*>(self)->sink({static_cast<const char*>(data), size});
                      // The encoder takes any other count than the one it passed for a write
                      // error.
                      return size;
                  }},
                  sink};

    static constexpr ISzAlloc kHeap{[](ISzAllocPtr, std::size_t size) { return std::malloc(size); },
                                    [](ISzAllocPtr, void* block) { std::free(block); }};
    const UniqueResource<CLzma2EncHandle, Lzma2Enc_Destroy> encoder(Lzma2Enc_Create(&kHeap, &kHeap));
    CLzma2EncProps properties;
    Lzma2EncProps_Init(&properties);
    properties.lzmaProps.level = 1;
    properties.lzmaProps.dictSize = 1024 * 1024;
    // Tells the encoder how much will come, so that it can make do with a smaller dictionary for a
    // small entry.
    properties.lzmaProps.reduceSize = content.size();
    require(encoder && Lzma2Enc_SetProps(encoder.get(), &properties) == SZ_OK, "cannot set up the LZMA2 encoder");

    // The property byte holds the dictionary size, which a decoder must know before the stream
    // begins. Encode2 does not write it, so it goes to the sink first.
    sink(std::string(1, static_cast<char>(Lzma2Enc_WriteProperties(encoder.get()))));
    require(Lzma2Enc_Encode2(encoder.get(), &output, nullptr, nullptr, &input, nullptr, 0, nullptr) == SZ_OK,
            "cannot encode an LZMA2 entry");
}

// Gives zipClose the single parameter that UniqueResource needs of its deleter.
int closeArchive(zipFile archive)
{
    return zipClose(archive, nullptr);
}

zipFile createArchive(const std::wstring& path)
{
    zlib_filefunc64_def io{};
    fill_fopen64_filefunc(&io);
    // Minizip hands the name on as an untyped pointer, so a wide path can pass through it and
    // reach _wfopen. The mode is fixed, as archives are only ever created here.
    io.zopen64_file = [](voidpf, const void* name, int) -> voidpf {
        return _wfopen(static_cast<const wchar_t*>(name), L"wb");
    };
    return zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
}

void addEntry(zipFile archive, const ArchiveEntry& entry, Compression compression)
{
    // A folder has no data to compress, so its entry is stored whatever the archive uses.
    if (entry.name.ends_with(L'/'))
        compression = Compression::Stored;
    // The ZIP method of an LZMA2 entry is 0, so its header counts the encoded bytes as the plain
    // size. The real size goes into the local extra field as decimal text: 1000 bytes give "1000".
    const std::string extra =
        compression == Compression::Lzma2 ? std::to_string(entry.content.size()) : entry.localExtraField;
    zip_fileinfo info{};
    // A fixed date, 1 January 2020 as months count from 0, keeps the same entries from giving
    // different archives on different days.
    info.tmz_date.tm_year = 2020;
    info.tmz_date.tm_mday = 1;
    info.external_fa = entry.externalAttributes;

    const bool deflated = compression == Compression::Deflate;
    // Whether an entry gets 64-bit sizes must be settled before its data is written. The limit of
    // 0xF0000000 bytes is 3.75 GiB, which leaves 256 MiB for growth below 4 GiB.
    require(zipOpenNewFileInZip64(archive, toUTF8String(entry.name).c_str(), &info, extra.data(), extra.size(), nullptr,
                                  0, nullptr, deflated ? Z_DEFLATED : 0, deflated ? Z_BEST_SPEED : 0,
                                  entry.content.size() > kLargestPlainEntry) == ZIP_OK,
            "cannot begin an archive entry");
    const Sink store = [archive](std::string_view bytes) {
        require(zipWriteInFileInZip(archive, bytes.data(), bytes.size()) == ZIP_OK, "cannot write an archive entry");
    };
    if (compression == Compression::Lzma2)
        encodeLzma2(entry.content, store);
    else
        forEachPiece(entry.content, kPieceSize, store);
    require(zipCloseFileInZip(archive) == ZIP_OK, "cannot end an archive entry");
}

} // namespace

std::wstring writeArchive(const std::wstring& path, const std::vector<ArchiveEntry>& entries, Compression compression)
{
    // writeFile() creates the missing folders and an empty file, which createArchive() then opens
    // anew. If an entry throws, the owner still closes the archive.
    UniqueResource<zipFile, closeArchive> archive(createArchive(writeFile(path)));
    require(static_cast<bool>(archive), "cannot create an archive");
    for (const ArchiveEntry& entry : entries)
        addEntry(archive.get(), entry, compression);
    // Closing writes the central directory and can fail. The owner would drop that result, so the
    // archive is released and closed by hand.
    require(closeArchive(archive.release()) == ZIP_OK, "cannot finish an archive");
    return path;
}

std::string encodeLzma2(const Content& content)
{
    std::string encoded;
    encodeLzma2(content, [&](std::string_view bytes) { encoded += bytes; });
    return encoded;
}

std::string validationDataOf(const Content& archive, ValidationOptions options)
{
    const bool md5 = options.digest == Digest::Md5;
    std::string segments;
    std::size_t count = 0;
    std::size_t lastSize = 0;
    // An archive of 5 MiB in segments of 2 MiB gives three segments, numbered from 1, and a last
    // size of 1048576. An empty archive leaves the count and the last size at 0.
    forEachPiece(archive, options.segmentSize, [&](std::string_view segment) {
        const std::string digest = toUTF8String(toLowerAscii(fromUTF8String(hexDigest(options.digest, segment))));
        segments += "<segment segmentNumber=\"" + std::to_string(++count) + "\">" + digest + "</segment>";
        lastSize = segment.size();
    });
    return "<validationInfo><segmentSize>" + std::to_string(options.segmentSize) +
           "</segmentSize><version>1.0</version><algorithm>" + (md5 ? "TYPE1" : "TYPE2") +
           "</algorithm><segmentCount>" + std::to_string(count) + "</segmentCount><lastSegmentSize>" +
           std::to_string(lastSize) + "</lastSegmentSize><segments>" + segments + "</segments></validationInfo>";
}

} // namespace test
