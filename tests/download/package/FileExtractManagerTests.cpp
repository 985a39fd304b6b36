/*
 * Feeds a stored ZIP archive to the extraction manager segment by segment, as a running download
 * would, and checks when entries appear and how the run ends. `begin` lays out a file of zeros and
 * starts extraction, `deliver` fills in one segment and reports it, and `outcome` waits for the
 * end event and reads the state. `deliver` needs an earlier `begin`, because it writes through the
 * handle opened there.
 */
#include "download/package/FileExtractManager.h"

#include "core/FileIO.h"
#include "download/zip/BadArchives.h"
#include "support/TestClock.h"
#include "support/Waiting.h"

#include <gmock/gmock.h>

#include <numeric>
#include <random>

using namespace test;
using namespace zerva::PackageDownloadManager;

namespace {

/// Plays the download engine: the partial file has its full size at once, and zeros where nothing has arrived.
class OverlappedExtraction : public testing::Test {
protected:
    static constexpr std::uint32_t kSegmentSize = 64 * 1024;

    void begin(const std::vector<ArchiveEntry>& entries)
    {
        archive = archiveOf(entries, Compression::Stored);
        const std::wstring path = writeFile(folder / L"pkg.zip.kivdownload", std::string(archive.size(), '\0'));
        partial = openFile(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
        ASSERT_TRUE(manager.startExtraction({path, archive.size(), kSegmentSize, out}));
    }

    void deliver(std::uint32_t index)
    {
        // The bytes go in before the report, since the manager may read a segment once it is told
        // of it. `substr` cuts the last segment short at the end of the archive.
        ASSERT_TRUE(seekTo(partial, index * kSegmentSize));
        ASSERT_TRUE(writeAll(partial, archive.substr(index * kSegmentSize, kSegmentSize)));
        manager.reportSegment(index);
    }

    ExtractionState outcome()
    {
        EXPECT_TRUE(ended.waitFor(kPatience));
        return manager.state();
    }

    TestClock clock;
    TempFolder folder;
    std::wstring out = folder / L"out";
    std::string archive;
    UniqueFile partial;
    Event ended;
    FileExtractManager manager{ended};
};

TEST_F(OverlappedExtraction, SegmentsInAnyOrderGiveTheSameFilesWithoutARetry)
{
    // The long names spread the central directory over more segments than the two at the end.
    std::vector<ArchiveEntry> entries;
    FileTree expected;
    for (unsigned number = 0; number < 700; ++number) {
        const std::wstring name =
            std::to_wstring(number % 20) + L'\\' + std::to_wstring(number) + std::wstring(200, L'n');
        expected[name] = randomBytes(number % 100 == 0 ? 150'000 : number, number);
        entries.push_back({name, expected[name]});
    }
    begin(entries);

    std::vector<std::uint32_t> order((archive.size() - 1) / kSegmentSize + 1);
    // Filling from the back puts the last index first: 5 segments give 4, 3, 2, 1, 0. The shuffle
    // skips two, so the end of the archive arrives first and the rest in an order fixed by the
    // seed.
    std::iota(order.rbegin(), order.rend(), 0);
    std::shuffle(order.begin() + 2, order.end(), std::mt19937(1));
    for (const std::uint32_t index : order) {
        deliver(index);
        // Not needed for the outcome: it gives a reader that is too eager the chance to meet zeros.
        Sleep(10);
    }
    EXPECT_EQ(outcome(), ExtractionState::Completed);
    EXPECT_TRUE(readTree(out) == expected);
    EXPECT_THAT(clock.pauses(), testing::IsEmpty());
}

TEST_F(OverlappedExtraction, AnEntryWaitsForTheBytesThatItsExtraFieldPushesIntoTheNextSegment)
{
    // The content starts at 30 + 5 + 200 = 235 and ends at 235 + 65,436 = 65,671, which is 135
    // bytes into segment 1. Without the extra field it would end at 65,471, inside segment 0.
    const std::string straddling = randomBytes(kSegmentSize - 100);
    begin({{.name = L"first", .content = straddling, .localExtraField = std::string(200, 'x')},
           {L"filler", randomBytes(3 * kSegmentSize)},
           {L"last", "last"}});
    for (const std::uint32_t index : {0, 2, 3, 4})
        deliver(index);
    // Only `last` is complete without segment 1: its 4 bytes lie in segment 4, while `filler` runs
    // from segment 1 into segment 4.
    ASSERT_TRUE(eventually([&] { return manager.extractedBytes() >= 4; }));
    EXPECT_FALSE(exists(out + L"\\first"));

    deliver(1);
    EXPECT_EQ(outcome(), ExtractionState::Completed);
    EXPECT_TRUE(readFile(out + L"\\first") == straddling);
    EXPECT_THAT(clock.pauses(), testing::IsEmpty());
}

TEST_F(OverlappedExtraction, AFileThatTheFileSystemRefusesFailsWithoutARetry)
{
    begin({{std::wstring(300, L'n'), "x"}});
    deliver(0);
    EXPECT_EQ(outcome(), ExtractionState::Failed);
    EXPECT_THAT(clock.pauses(), testing::IsEmpty());
}

TEST_F(OverlappedExtraction, AStopEndsEveryWaitAndStands)
{
    const std::vector<ArchiveEntry> entries = {{L"large", randomBytes(4 * kSegmentSize)}, {L"last", "last"}};
    begin(entries);
    manager.requestStop();
    EXPECT_EQ(outcome(), ExtractionState::StopRequested);

    // The old handle shares the file for reading only, so it must be closed before `begin` can
    // write the file anew.
    partial.reset();
    begin(entries);
    deliver(3);
    deliver(4);
    ASSERT_TRUE(eventually([&] { return manager.extractedBytes() == 4; }));
    manager.requestStop();
    EXPECT_EQ(outcome(), ExtractionState::StopRequested);
}

} // namespace
