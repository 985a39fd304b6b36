#include "download/zip/JVZIPHelper.h"

#include "core/Exceptions.h"
#include "download/zip/BadArchives.h"
#include "support/LibraryFolder.h"
#include "support/LogCapture.h"
#include "support/TestClock.h"

#include <gmock/gmock.h>

using namespace test;

namespace {

class JVZIP : public testing::Test {
protected:
    JVZIP() { helper.load(); }

    TestClock clock;
    LogCapture log;
    TempFolder folder;
    std::wstring out = folder / L"a\\b\\out";
    JVZIPHelper helper;
};

TEST_F(JVZIP, UnpacksAndReportsNamesAndBytes)
{
    const std::wstring archive =
        writeArchive(folder / L"pkg.zip", {{L"bin/"}, {L"bin/tool", std::string(700'000, 't')}}, Compression::Lzma2);
    std::map<std::wstring, bool> finished;
    std::uint64_t bytes = 0;
    ASSERT_EQ(helper.decompressFile(archive, out, L"Zip-Lzma2",
                                    [&](const ExtractProgressEvent& event) {
                                        bytes += event.byteCount;
                                        if (event.type == ExtractEventType::EntryFinished)
                                            finished[event.name] = event.isFolder;
                                        return ExtractReply::Continue;
                                    }),
              UnpackOutcome::Unpacked);
    EXPECT_TRUE(readFile(out + L"\\bin\\tool") == std::string(700'000, 't'));
    EXPECT_EQ(finished, (std::map<std::wstring, bool>{{L"bin\\", true}, {L"bin\\tool", false}}));
    EXPECT_EQ(bytes, 700'000U);

    // Any other spelling means a plain zip, whose stored entries come out as they are.
    ASSERT_EQ(helper.decompressFile(archive, out, L"zip-lzma2", {}), UnpackOutcome::Unpacked);
    EXPECT_LT(readFile(out + L"\\bin\\tool").size(), 1000U);
}

TEST_F(JVZIP, StopsWhenTheHandlerSaysSoOrThrows)
{
    const std::wstring archive = writeArchive(folder / L"pkg.zip", {{L"a", "a"}});
    EXPECT_EQ(helper.decompressFile(archive, out, L"Zip", [](const auto&) { return ExtractReply::Stop; }),
              UnpackOutcome::Failed);
    const auto throwing = [](const auto&) -> ExtractReply { throw JV::EException(); };
    EXPECT_THROW(helper.decompressFile(archive, out, L"Zip", throwing), JV::EException);
    EXPECT_TRUE(readTree(out).empty());
}

TEST_F(JVZIP, BadArchivesFailWithAReasonAndWriteNothingOutside)
{
    helper.setLogger(LogCapture::function());
    const auto errorCount = [&] { return std::ranges::count(log.lines(), LogLevel::Error, &LogLine::level); };
    const TempFolder downloads;
    for (const BadArchive& bad : badArchives()) {
        SCOPED_TRACE(bad.fault);
        const auto errorsBefore = errorCount();
        EXPECT_EQ(helper.decompressFile(writeFile(downloads / L"pkg.zip", bad.bytes), out,
                                        bad.mode == CompressionMode::Lzma2 ? L"Zip-Lzma2" : L"Zip", {}),
                  UnpackOutcome::Failed);
        EXPECT_GT(errorCount(), errorsBefore);
        removeTree(out);
        EXPECT_TRUE(readTree(folder.path()).empty());
        EXPECT_FALSE(exists(folder / L"a\\b\\escaped") || exists(L"C:\\escaped.txt"));
    }
}

TEST(JVZIPLoader, FallsBackToTheSharedComponentsAndThenGivesUp)
{
    const std::string library = readFile(builtFile(L"JVZIP.dll"));
    const TestClock clock;
    const LogCapture log;
    const LibraryFolder folder;
    const std::wstring archive = writeArchive(folder / L"pkg.zip", {{L"a", "a"}});

    JVZIPHelper helper;
    helper.load();
    EXPECT_EQ(helper.decompressFile(archive, folder / L"out", L"Zip", {}), UnpackOutcome::Failed);
    EXPECT_THAT(clock.pauses(), testing::ElementsAre(500ms, 1000ms, 1500ms));
    EXPECT_TRUE(log.has(L"Failed to load JVZIP library. Try count: 4"));

    writeFile(L"C:\\Program Files (x86)\\Common Files\\Zerva\\Zerva Desktop Common\\VORuv\\JVZIP.dll", library);
    helper.load();
    EXPECT_EQ(helper.decompressFile(archive, folder / L"out", L"Zip", {}), UnpackOutcome::Unpacked);
}

} // namespace
