#include "download/zip/UnzipHandler.h"

#include "core/FileIO.h"
#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "download/zip/BadArchives.h"
#include "support/TestClock.h"

#include <gmock/gmock.h>

using namespace test;
using testing::ElementsAre;

namespace {

class Unzip : public testing::Test {
protected:
    bool unzip(const std::wstring& archive, CompressionMode mode = CompressionMode::Zip)
    {
        UnzipHandler zip(mode);
        zip.setProgressCallback(record, this);
        return zip.openZip(archive) && zip.extractAll(out);
    }

    std::wstring make(const std::vector<ArchiveEntry>& entries, Compression compression = Compression::Deflate)
    {
        return writeArchive(folder / L"pkg.zip", entries, compression);
    }

    static ExtractReply record(const ExtractProgressEvent* event)
    {
        auto& self = *static_cast<Unzip*>(event->context);
        self.events.push_back(concat(std::to_wstring(static_cast<int>(event->type)), L" ", event->name,
                                     event->isFolder ? L" folder " : L" ", std::to_wstring(event->byteCount)));
        return self.events.back() == self.replyTo ? self.reply : ExtractReply::Continue;
    }

    TestClock clock;
    TempFolder folder;
    std::wstring out = folder / L"out";
    std::vector<std::wstring> events;
    std::wstring replyTo;
    ExtractReply reply = ExtractReply::Continue;
};

FileTree filesOfPython()
{
    std::string digits;
    for (int count = 0; count < 300'000; ++count)
        digits += "0123456789";
    return {{L"readme.txt", "hello\n"}, {L"bin\\tool.dat", digits}, {L"bin\\leer \u00fc\u4e16.txt", ""}};
}

TEST_F(Unzip, UnpacksStoredDeflatedAndLzma2Entries)
{
    // The large file goes round the LZMA2 dictionary three times; the long name is beyond MAX_PATH.
    const Content large = Content::generated(3'500'000, 1, 40);
    const std::wstring deep = concat(std::wstring(150, L'd'), L"\\", std::wstring(150, L'n'), L".txt");
    for (const Compression compression : {Compression::Stored, Compression::Deflate, Compression::Lzma2}) {
        SCOPED_TRACE(static_cast<int>(compression));
        removeTree(out);
        ASSERT_TRUE(unzip(
            make({{L"a/b/large.bin", large}, {L"empty"}, {L"void/"}, {L"..dots", "."}, {deep, "deep"}}, compression),
            compression == Compression::Lzma2 ? CompressionMode::Lzma2 : CompressionMode::Unset));
        EXPECT_TRUE(large.equalsFile(out + L"\\a\\b\\large.bin"));
        EXPECT_EQ(readFile(out + L"\\empty"), "");
        EXPECT_EQ(readFile(out + L"\\..dots"), ".");
        EXPECT_EQ(readFile(concat(out, L"\\", deep)), "deep");
        EXPECT_TRUE(exists(out + L"\\void"));
    }
}

TEST_F(Unzip, UnpacksWhatAnotherProgramWrote)
{
    for (const std::wstring name : {L"stored", L"deflated", L"streamed", L"zip64", L"preamble", L"lzma2"}) {
        SCOPED_TRACE(toUTF8String(name));
        removeTree(out);
        ASSERT_TRUE(unzip(builtFile(L"archives\\" + name + L".zip"),
                          name == L"lzma2" ? CompressionMode::Lzma2 : CompressionMode::Zip));
        EXPECT_TRUE(readTree(out) == filesOfPython());
    }
}

TEST_F(Unzip, ReadsOffsetsBeyondFourGibibytes)
{
    constexpr std::uint64_t kOffset = 5ULL << 30;
    const std::wstring path = folder / L"far.zip";
    UniqueFile file = createForWriting(path);
    ASSERT_TRUE(seekTo(file, kOffset) && writeAll(file, readFile(builtFile(L"archives\\far.zip"))));
    file.reset();

    UnzipHandler zip;
    ASSERT_TRUE(zip.openZip(path));
    EXPECT_GT(zip.centralDirectoryOffset(), kOffset);
    EXPECT_EQ(zip.listEntries().value().front().localHeaderOffset, kOffset);
    ASSERT_TRUE(zip.extractAll());
    EXPECT_TRUE(readTree(folder / L"far") == filesOfPython());
}

TEST_F(Unzip, ListsMoreEntriesThanSixteenBitsCount)
{
    UnzipHandler zip;
    ASSERT_TRUE(zip.openZip(builtFile(L"archives\\crowded.zip")));
    const std::vector<ZipEntry> entries = zip.listEntries().value();
    ASSERT_EQ(entries.size(), 70'000U);
    EXPECT_EQ(entries.back().name, L"69999");
}

TEST_F(Unzip, AcceptsAnLzma2StreamThatIsWholeButHasNoEndMark)
{
    std::string stream = encodeLzma2("whole");
    stream.pop_back();
    // The size's digits end at a zero byte, or at the end of the field.
    for (const std::string& size : {std::string("5"), std::string("5\0padding", 9)}) {
        removeTree(out);
        ASSERT_TRUE(unzip(make({{.name = L"a", .content = stream, .localExtraField = size}}, Compression::Stored),
                          CompressionMode::Lzma2));
        EXPECT_EQ(readFile(out + L"\\a"), "whole");
    }
}

TEST_F(Unzip, HoldsTheCrcAgainstPlainEntriesOnly)
{
    // Nothing says which bytes the CRC of an LZMA2 entry covers, so packagers differ, and the decoder checks the
    // stream.
    std::string bytes = archiveOf({{L"a", "decoded"}}, Compression::Lzma2);
    constexpr std::pair<std::string_view, std::size_t> kCrcFields[] = {{"PK\3\4", 14}, {"PK\1\2", 16}};
    for (const auto& [record, offset] : kCrcFields)
        bytes[bytes.rfind(record) + offset] ^= 1;
    const std::wstring archive = writeFile(folder / L"pkg.zip", bytes);

    ASSERT_TRUE(unzip(archive, CompressionMode::Lzma2));
    EXPECT_EQ(readFile(out + L"\\a"), "decoded");
    EXPECT_FALSE(unzip(archive, CompressionMode::Zip));
}

TEST_F(Unzip, PassesOnlyPlainAttributes)
{
    constexpr DWORD kWanted = FILE_ATTRIBUTE_READONLY;
    ASSERT_TRUE(unzip(make({{L"kept", "x", kWanted | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OVERLAPPED},
                            {L"unknown", "x", INVALID_FILE_ATTRIBUTES}})));
    EXPECT_EQ(readTree(out).size(), 2U);
    EXPECT_EQ(GetFileAttributesW((out + L"\\kept").c_str()) & kWanted, kWanted);
    EXPECT_EQ(GetFileAttributesW((out + L"\\unknown").c_str()) & kWanted, 0U);
}

TEST_F(Unzip, ReportsEachEntryAndObeysTheReply)
{
    const std::wstring archive = make({{L"a/b/"}, {L"a/one", "12345"}, {L"two", "67"}});
    ASSERT_TRUE(unzip(archive));
    // Between the folders that an entry needs, the callback is asked whether to go on.
    EXPECT_THAT(events, ElementsAre(L"2 a\\b\\ folder 0", L"3 a\\b\\ folder 0", L"1 a\\one 0", L"2 a\\one 5",
                                    L"3 a\\one 0", L"1 two 0", L"2 two 2", L"3 two 0"));

    const struct {
        const wchar_t* event;
        ExtractReply reply;
        bool succeeds;
        FileTree files;
    } cases[] = {
        {L"1 a\\one 0", ExtractReply::Skip, true, {{L"two", "67"}}},
        {L"1 a\\one 0", ExtractReply::Stop, false, {}},
        {L"2 a\\one 5", ExtractReply::Skip, false, {{L"a\\one", "12345"}}},
        {L"2 a\\b\\ folder 0", ExtractReply::Stop, false, {}},
    };
    for (const auto& expected : cases) {
        removeTree(out);
        replyTo = expected.event;
        reply = expected.reply;
        EXPECT_EQ(unzip(archive), expected.succeeds);
        EXPECT_EQ(readTree(out), expected.files);
    }
    EXPECT_FALSE(exists(out + L"\\a\\b"));
}

TEST_F(Unzip, FailsAtOnceOnAPathThatTheFileSystemRefuses)
{
    const std::wstring tooLong(300, L'n');
    for (const std::wstring& name : {L"a/" + tooLong + L"/file.txt", L"a/" + tooLong}) {
        UnzipHandler zip;
        ASSERT_TRUE(zip.openZip(make({{name, "x"}})));
        EXPECT_FALSE(zip.extractAll(out));
        EXPECT_TRUE(zip.refusedAPath());
    }
    EXPECT_THAT(clock.pauses(), testing::IsEmpty());
}

TEST_F(Unzip, GivesUpOnALockedTargetAfterFourPauses)
{
    const UniqueFile lock = openForReading(writeFile(out + L"\\a", "old"), 0);
    EXPECT_FALSE(unzip(make({{L"a", "new"}})));
    EXPECT_THAT(clock.pauses(), ElementsAre(100ms, 200ms, 300ms, 400ms));
}

TEST_F(Unzip, ThreadsThatCreateTheSameFoldersDoNotFailEachOther)
{
    std::atomic<int> failures = 0;
    const auto createAll = [&] {
        UnzipHandler zip;
        for (int number = 0; number < 200; ++number)
            failures += !zip.createDirectoryPath(concat(out, L"\\", std::to_wstring(number), L"\\inner"));
    };
    {
        const Thread threads[] = {startThread(createAll), startThread(createAll), startThread(createAll)};
    }
    EXPECT_EQ(failures, 0);
    EXPECT_THAT(clock.pauses(), testing::IsEmpty());
}

} // namespace
