#pragma once

#include "download/zip/CompressionMode.h"
#include "support/TestFiles.h"
#include "support/product/Archive.h"

#include <string>
#include <vector>

namespace test {

struct BadArchive {
    const char* fault;
    std::string bytes;
    CompressionMode mode = CompressionMode::Zip;
};

inline std::string archiveOf(const std::vector<ArchiveEntry>& entries, Compression compression = Compression::Deflate)
{
    const TempFolder folder;
    return readFile(writeArchive(folder / L"archive.zip", entries, compression));
}

/// Archives that must fail to unpack. The names that escape would land one or two folders above the destination.
inline std::vector<BadArchive> badArchives()
{
    const auto named = [](const std::wstring& name) { return archiveOf({{L"fine.txt", "fine"}, {name, "escaped"}}); };
    const auto lzma2 = [](const std::string& data, const std::string& size) {
        return archiveOf({{.name = L"a.bin", .content = data, .localExtraField = size}}, Compression::Stored);
    };
    const auto changed = [](std::string bytes, std::string_view marker, std::size_t offset, char mask = 1) {
        bytes[bytes.rfind(marker) + offset] ^= mask;
        return bytes;
    };
    const std::string stored = archiveOf({{L"a.txt", "first"}, {L"b.txt", "payload"}}, Compression::Stored);
    const std::string deflated = archiveOf({{L"a.txt", Content::generated(5000, 1, 50)}});
    const std::string stream = encodeLzma2(Content::generated(300'000, 1, 50));
    // Small enough that a size read as 0 would still leave room to decode all of it.
    const std::string shortStream = encodeLzma2(Content::generated(40'000, 1, 50));
    const std::string cutShortStream = shortStream.substr(0, shortStream.size() / 2);
    constexpr auto kLzma2 = CompressionMode::Lzma2;

    return {
        {"parent", named(L"../escaped.txt")},
        {"parent further on", named(L"a\\..\\..\\escaped.txt")},
        {"parent with a blank", named(L".. /escaped.txt")},
        {"parent with points", named(L".../escaped.txt")},
        {"parent folder", named(L"../escaped/")},
        {"root", named(L"/escaped.txt")},
        {"drive", named(L"C:/escaped.txt")},
        {"data stream", named(L"fine.txt:escaped")},
        {"device", named(L"NUL")},
        {"device with an extension", named(L"a/com1.txt")},
        {"device as a folder", named(L"Con /escaped.txt")},
        {"file where a folder must go", named(L"fine.txt/inner.txt")},
        {"wrong CRC", changed(stored, "payload", 0)},
        {"damaged deflate stream", changed(deflated, "PK\3\4", 40, 0x55)},
        {"shorter than declared", changed(changed(deflated, "PK\1\2", 26), "PK\3\4", 24)},
        {"damaged central record", changed(stored, "PK\1\2", 0)},
        {"fewer records than declared", changed(changed(stored, "PK\5\6", 8), "PK\5\6", 10)},
        {"unknown method", readFile(builtFile(L"archives\\bzip2.zip"))},
        {"no entry", archiveOf({})},
        {"no zip at all", randomBytes(200'000)},
        {"cut LZMA2 stream", lzma2(stream.substr(0, stream.size() / 2), "300000"), kLzma2},
        {"LZMA2 stream far longer than declared", lzma2(stream, "1000"), kLzma2},
        {"no LZMA2 stream", lzma2("\x08\x33 is no chunk", "10"), kLzma2},
        {"LZMA2 property 41", lzma2(char{41} + stream.substr(1), "300000"), kLzma2},
        {"LZMA2 size missing", lzma2(stream, ""), kLzma2},
        {"LZMA2 size overflowing", lzma2(stream, "18446744073709551615"), kLzma2},
        {"cut LZMA2 stream with letters for its size", lzma2(cutShortStream, "abc"), kLzma2},
        {"cut LZMA2 stream with a blank before its size", lzma2(cutShortStream, " 40000"), kLzma2},
        {"LZMA2 size followed by text", lzma2(shortStream, "40000 bytes"), kLzma2},
    };
}

} // namespace test
