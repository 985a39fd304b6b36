#include "download/engine/EngineFixture.h"

#include "core/sync/Thread.h"
#include "core/text/Strings.h"

#include <gmock/gmock.h>

#include <atomic>

using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

class EngineResume : public EngineTest {
protected:
    static constexpr std::size_t kFirstCounter = 18;
    static constexpr std::size_t kCounterSize = 21;

    static std::string counter(std::uint64_t bytes)
    {
        const std::string digits = std::to_string(bytes);
        return std::string(20 - digits.size(), ' ') + digits + '\n';
    }

    /// Leaves the segments 0 and 1 of three and a short one on disk.
    void stopHalfway()
    {
        publish(3 * kSegment + 100, {.etag = "\"one\""});
        input.preferences.threadCount = 1;
        server.hold(segment(2));
        const auto client = begin();
        ASSERT_TRUE(client->awaitWritten(2) && eventually([&] { return ranges().size() == 3; }));
        (*client)->stop();
        server.clearRules();
        server.forgetRequests();
    }

    static void overwrite(const std::wstring& file, std::size_t offset, const std::string& bytes)
    {
        writeFile(file, readFile(file).replace(offset, bytes.size(), bytes));
    }

    void setCounter(std::size_t index, std::uint64_t bytes)
    {
        overwrite(resumeFile(), kFirstCounter + index * kCounterSize, counter(bytes));
    }

    std::vector<std::uint64_t> fetchedSegments() const
    {
        std::vector<std::uint64_t> indices;
        for (const ByteRange& range : ranges())
            indices.push_back(range.first / kSegment);
        return indices;
    }
};

template <typename Call>
testing::AssertionResult returnsPromptly(Call call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    return taken < 2s ? testing::AssertionSuccess() : testing::AssertionFailure() << taken.count() << " s";
}

TEST_F(EngineResume, AStoppedDownloadGoesOnWithTheMissingRanges)
{
    stopHalfway();
    EXPECT_EQ(readFile(resumeFile()), "Zerva_Download_001" + counter(kSegment) + counter(kSegment) +
                                          std::string(2 * kCounterSize, '\0') +
                                          "<headers>@START@DOWNLOAD_START_ADDRESS{|}0@END@@START@ETAG{|}\"one\"@END@"
                                          "@START@FILE_SIZE{|}196708@END@@START@NO_Of_BYTES_TO_DOWNLOAD{|}196708@END@"
                                          "@START@SEGMENT_SIZE{|}65536@END@@START@SERVER_PATH{|}" +
                                          toUTF8String(input.serverfullpath) + "@END@</headers>");

    const auto client = begin();
    EXPECT_TRUE(delivered(client->awaitEnd()));
    EXPECT_THAT(ranges(), ElementsAre(segmentRange(2), segmentRange(3)));
    EXPECT_THAT(client->written(), ElementsAre(0, 1, 2, 3));
    EXPECT_EQ(client->progress().bytesOnDisk, content.size());
}

TEST_F(EngineResume, WhatCannotBeTrustedIsFetchedAgain)
{
    const auto cutFile = [](const std::wstring& file, std::size_t size) {
        writeFile(file, readFile(file).substr(0, size));
    };
    const std::vector<std::uint64_t> all = {0, 1, 2, 3};
    const struct {
        const char* name;
        std::function<void()> damage;
        std::vector<std::uint64_t> fetched;
    } cases[] = {
        {"a new ETag", [&] { server.serve("/a/file.zip", content); }, all},
        {"another URL", [&] { input.serverfullpath += L"?2", input.targetFileName = L"file.zip"; }, all},
        {"a damaged segment", [&] { overwrite(partialFile(), kSegment + 9, "damage"); }, {1, 2, 3}},
        {"a counter that lies", [&] { setCounter(2, kSegment); }, {2, 3}},
        {"a counter beyond its segment", [&] { setCounter(0, kSegment + 1), setCounter(3, kSegment); }, {0, 2, 3}},
        {"a counter beyond 32 bits", [&] { setCounter(0, (1ULL << 32) + kSegment); }, {0, 2, 3}},
        {"a wrong half", [&] { setCounter(2, 5); }, {2, 2, 3}},
        {"another format", [&] { overwrite(resumeFile(), 17, "2"); }, all},
        {"cut headers", [&] { cutFile(resumeFile(), 200); }, all},
        {"an empty resume file", [&] { cutFile(resumeFile(), 0); }, all},
        {"a cut partial file", [&] { cutFile(partialFile(), kSegment); }, all},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        stopHalfway();
        each.damage();
        EXPECT_TRUE(delivered(download()));
        EXPECT_EQ(fetchedSegments(), each.fetched);
    }
}

TEST_F(EngineResume, AFileThatIsAllThereNeedsNoRequest)
{
    stopHalfway();
    writeFile(partialFile(), content);
    setCounter(2, kSegment);
    setCounter(3, 100);
    EXPECT_TRUE(delivered(download()));
    EXPECT_THAT(ranges(), IsEmpty());
}

TEST_F(EngineResume, TheNormalModeKeepsThePartOfASegmentThatItHasWritten)
{
    constexpr std::size_t kChunk = 256 * 1024;
    input.preferences = {.segmentSize = 5 * kSegment};
    publish(5 * kSegment);
    server.hold(segment(0, 1), kChunk + 1000);
    {
        const auto client = begin();
        ASSERT_TRUE(eventually([&] { return readFile(resumeFile())[kFirstCounter] == ' '; }));
    }
    const std::uint64_t kept = std::stoull(readFile(resumeFile()).substr(kFirstCounter));
    EXPECT_GE(kept, kChunk);
    EXPECT_TRUE(delivered(download()));
    EXPECT_THAT(ranges(), ElementsAre(segmentRange(0), ByteRange{kept, content.size() - 1}));
}

TEST_F(EngineResume, APauseDoesNotWaitForTheServer)
{
    for (const bool stream : {false, true}) {
        publish(4 * kSegment, {.ranges = !stream});
        const auto hold = server.hold(segment(1, 1), stream ? kSegment + 10 : 10);
        const auto client = begin();
        ASSERT_TRUE(hold->awaitArrival());
        EXPECT_TRUE(returnsPromptly([&] { EXPECT_EQ((*client)->pause(), EngineResult::Success); }));
        EXPECT_EQ((*client)->pause(), EngineResult::NotRunning);

        EXPECT_EQ((*client)->resume(), EngineResult::Success);
        EXPECT_TRUE(delivered(client->awaitEnd()));
        EXPECT_EQ(client->progress().bytesOnDisk, content.size());
    }
}

TEST_F(EngineResume, AFileThatChangedDuringThePauseIsNotResumed)
{
    publish(2 * kSegment);
    server.hold(segment(0));
    const auto client = begin();
    ASSERT_EQ((*client)->pause(), EngineResult::Success);

    server.fail({.method = "HEAD", .times = 1}, 503);
    EXPECT_EQ((*client)->resume(), EngineResult::Failed);
    EXPECT_TRUE(isError((*client)->lastError(), DLEErrorCode::ServerFailure, kRetryable));

    server.serve("/a/file.zip", content);
    EXPECT_EQ((*client)->resume(), EngineResult::FileChanged);
    EXPECT_EQ((*client)->lastError().code, DLEErrorCode::FileChangedOnServer);
}

TEST_F(EngineResume, PausesAndStopsAtAnyMomentLoseNothing)
{
    for (const bool ranges : {true, false}) {
        publish(60 * kSegment + 1, {.ranges = ranges});
        input.preferences.readSize = 4096;
        for (std::size_t round = 1; round <= 3; ++round) {
            server.hold(segment(59), ranges ? 0 : 59 * kSegment);
            const auto client = begin();
            for (std::size_t written = 1; written <= 10 * round; written += 3) {
                ASSERT_TRUE(client->awaitWritten(written));
                ASSERT_EQ((*client)->pause(), EngineResult::Success);
                ASSERT_EQ((*client)->resume(), EngineResult::Success) << (*client)->lastError().extendedCode;
            }
        }
        server.clearRules();
        EXPECT_TRUE(delivered(download()));
    }
}

TEST_F(EngineResume, AStopDoesNotWaitForASilentServer)
{
    for (const auto bodyBytes : {std::optional<std::size_t>(), std::optional<std::size_t>(100)}) {
        publish(30 * kSegment);
        input.preferences.newAdaptiveAlgorithm = true;
        const auto client = prepare();
        ASSERT_EQ((*client)->retrieveRemoteFileSize(), EngineResult::Success);
        server.hold({}, bodyBytes);
        ASSERT_EQ((*client)->start(), EngineResult::Success);
        ASSERT_TRUE(eventually([&] { return ranges().size() >= 15; }));
        EXPECT_TRUE(returnsPromptly([&] { (*client)->stop(); }));

        // The answers to the requests that were given up now arrive, and must do no harm.
        server.clearRules();
        EXPECT_TRUE(delivered(download()));
    }
}

TEST_F(EngineResume, AnInterruptEndsTheSizeQuery)
{
    for (const char* method : {"HEAD", "GET"}) {
        publish(100);
        const auto hold = server.hold({.method = method});
        const auto client = prepare();
        Thread query = startThread([&] { EXPECT_EQ((*client)->retrieveRemoteFileSize(), EngineResult::Failed); });
        EXPECT_TRUE(hold->awaitArrival());
        (*client)->interrupt();
        EXPECT_TRUE(returnsPromptly([&] { query.join(); }));
    }
}

TEST_F(EngineResume, AStopDuringTheLastLookAtTheETagKeepsWhatIsOnDisk)
{
    publish(2 * kSegment);
    server.fail(segment(1), 404);
    const auto client = prepare();
    ASSERT_EQ((*client)->retrieveRemoteFileSize(), EngineResult::Success);
    const auto hold = server.hold({.method = "HEAD"});
    ASSERT_EQ((*client)->start(), EngineResult::Success);
    ASSERT_TRUE(hold->awaitArrival());
    EXPECT_TRUE(returnsPromptly([&] { (*client)->stop(); }));
    EXPECT_THAT(readTree(folder.path()), SizeIs(2));
}

/// Real time, which tells when a long pause begins, and counts the pauses before the reads of the normal mode.
class WatchedClock final : public Clock {
public:
    WatchedClock() { Clock::replace(this); }
    ~WatchedClock() override { Clock::replace(nullptr); }

    Event longPauseBegan;
    std::atomic<int> pausesBeforeRead = 0;

private:
    bool elapse(std::chrono::milliseconds duration, const Event* cancel) override
    {
        if (duration >= 1s)
            longPauseBegan.set();
        if (duration == 10ms)
            ++pausesBeforeRead;
        return Clock::elapse(duration, cancel);
    }
};

TEST_F(EngineResume, ASegmentPausedBeforeItsLastByteIsValidatedWhenItEnds)
{
    const WatchedClock clock;
    publish(kSegment);
    input.preferences.useThornwhaleDownload = false;
    const When firstRequest{.offset = 0, .times = 1};
    server.corrupt(firstRequest);
    const auto hold = server.hold(firstRequest, kSegment / 2);
    const auto client = begin();

    // A second read begins once the first has brought the corrupt byte.
    ASSERT_TRUE(hold->awaitArrival());
    ASSERT_TRUE(eventually([&] { return clock.pausesBeforeRead >= 2; }));
    ASSERT_EQ((*client)->pause(), EngineResult::Success);
    hold->release();
    ASSERT_EQ((*client)->resume(), EngineResult::Success);
    EXPECT_TRUE(delivered(client->awaitEnd()));

    const auto asked = ranges();
    ASSERT_THAT(asked, SizeIs(3));
    EXPECT_EQ(asked[0], segmentRange(0));
    EXPECT_GT(asked[1].first, 0U);
    EXPECT_EQ(asked[1].last, kSegment - 1);
    EXPECT_EQ(asked[2], segmentRange(0));
}

TEST_F(EngineResume, AStopEndsABackOffAndTheRenameRetries)
{
    input.preferences.singleStream = true;
    for (const bool backOff : {true, false}) {
        const WatchedClock clock;
        publish(100);
        if (backOff)
            server.fail({}, 503);
        else
            writeFile(folder / L"file.zip");
        const auto client = begin();
        ASSERT_TRUE(clock.longPauseBegan.waitFor(kPatience));
        EXPECT_TRUE(returnsPromptly([&] { (*client)->stop(); }));
        EXPECT_THAT(server.requests(), SizeIs(1));
    }
}

} // namespace
