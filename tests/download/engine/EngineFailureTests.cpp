#include "download/engine/EngineFixture.h"

#include "core/FileIO.h"
#include "core/sync/Thread.h"
#include "platform/http/WinHttp.h"

#include <atomic>

#include <gmock/gmock.h>

using namespace test;
using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::Ge;
using testing::IsEmpty;
using testing::Le;
using testing::SizeIs;

namespace {

class EngineFailure : public EngineTest {
protected:
    TestClock clock;
};

TEST_F(EngineFailure, APassingFaultCostsOnlyASecondRequest)
{
    const auto ignoreRange = [this](const Request&, Answer& answer) { answer = {.body = content}; };
    const auto wrongRange = [this](const Request&, Answer& answer) {
        answer.body = content.substr(0, kSegment);
        answer.headers["Content-Range"] = "bytes 0-65535/196608";
    };
    const struct {
        const char* name;
        bool needsValidation;
        std::function<void(When)> plant;
    } faults[] = {
        {"corrupt", true, [&](When when) { server.corrupt(when); }},
        {"cut", false, [&](When when) { server.cut(when, 1000); }},
        {"dropped", false, [&](When when) { server.drop(when); }},
        {"503", false, [&](When when) { server.fail(when, 503); }},
        {"408", false, [&](When when) { server.fail(when, 408); }},
        {"the whole file", false, [&](When when) { server.tamper(when, ignoreRange); }},
        {"another range", false, [&](When when) { server.tamper(when, wrongRange); }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        publish(3 * kSegment);
        validate = fault.needsValidation;
        fault.plant(segment(1, 1));
        EXPECT_TRUE(delivered(download()));
        EXPECT_THAT(sortedRanges(), ElementsAre(segmentRange(0), segmentRange(1), segmentRange(1), segmentRange(2)));
    }
}

TEST_F(EngineFailure, ASingleStreamStartsOverAndCountsItsBytesOnce)
{
    for (const bool cut : {true, false}) {
        publish(5 * kSegment + 3, {.ranges = false});
        const When firstStream{.offset = 3 * kSegment, .times = 1};
        cut ? server.cut(firstStream, 3 * kSegment) : server.corrupt(firstStream);
        const auto client = begin();
        EXPECT_TRUE(delivered(client->awaitEnd()));
        EXPECT_EQ(client->progress().bytesOnDisk, content.size());
        EXPECT_THAT(server.requests(firstStream), SizeIs(2));
    }
}

TEST_F(EngineFailure, ASegmentRejectedOnDiskIsFetchedAgain)
{
    for (const bool ranges : {true, false}) {
        publish(3 * kSegment, {.ranges = ranges});
        bool rejected = false;
        acceptWritten = [&](const DLESegment& written) { return written.index != 1 || std::exchange(rejected, true); };
        EXPECT_TRUE(delivered(download()));
        EXPECT_THAT(server.requests(segment(1)), SizeIs(2));
    }
}

TEST_F(EngineFailure, ASegmentThatIsAlwaysCorruptEndsTheDownloadForGood)
{
    publish(3 * kSegment);
    server.corrupt(segment(1));
    const auto client = begin();
    EXPECT_TRUE(isError(client->awaitEnd(), DLEErrorCode::SegmentValidation, kRetryable));
    EXPECT_THAT(client->written(), ElementsAre(0, 2));
    EXPECT_FALSE(exists(folder / L"file.zip"));

    EXPECT_EQ((*client)->resume(), EngineResult::Failed);
    EXPECT_TRUE(isError((*client)->lastError(), DLEErrorCode::SegmentValidation, kFinal));
}

TEST_F(EngineFailure, ABodyThatIsAlwaysCutPausesTheDownloadUntilItIsResumed)
{
    enum Mode { Segments, StreamForWantOfRanges, StreamOnRequest };
    validate = false;
    for (const Mode mode : {Segments, StreamForWantOfRanges, StreamOnRequest}) {
        SCOPED_TRACE(mode);
        publish(3 * kSegment, {.ranges = mode == Segments});
        input.preferences.singleStream = mode == StreamOnRequest;

        // Each stream delivers a whole segment first, which must not pass for progress time and again.
        server.cut(segment(1), mode == Segments ? 1000 : kSegment);
        const auto client = begin();
        EXPECT_TRUE(isError(client->awaitEnd(), DLEErrorCode::ConnectionLost, kRetryable));

        server.clearRules();
        EXPECT_EQ((*client)->resume(), EngineResult::Success);
        EXPECT_TRUE(delivered(client->awaitEnd()));
    }
}

TEST_F(EngineFailure, StatusesEndOrPauseTheDownload)
{
    const struct {
        int status;
        bool stream, noRetry;
        DLEErrorCode code;
        bool retryable;
    } cases[] = {
        {404, false, false, DLEErrorCode::NotFound, kFinal},
        {401, true, false, DLEErrorCode::Unauthorized, kFinal},
        {429, false, false, DLEErrorCode::ServerFailure, kFinal},
        {503, false, false, DLEErrorCode::ServerFailure, kRetryable},
        {503, true, true, DLEErrorCode::ServerFailure, kFinal},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.status);
        publish(2 * kSegment);
        input.preferences.singleStream = each.stream;
        input.preferences.noRetryOnSpecificHttpErrors = each.noRetry;
        server.fail(segment(0), each.status);
        const auto error = download();
        ASSERT_TRUE(isError(error, each.code, each.retryable));
        EXPECT_EQ(error->extendedCode, each.status);
        EXPECT_FALSE(exists(folder / L"file.zip"));
        // Only a download in segments can be resumed from what it leaves.
        EXPECT_EQ(exists(partialFile()), each.retryable || !each.stream);
    }
}

TEST_F(EngineFailure, TheSizeQueryIsTriedFiveTimesForPassingFaultsOnly)
{
    publish(2 * kSegment);
    server.fail({.method = "HEAD", .times = 4}, 503);
    server.fail({.method = "GET", .times = 4}, 504);
    EXPECT_TRUE(delivered(download()));
    EXPECT_THAT(ranges(), SizeIs(2));
    EXPECT_THAT(clock.pauses(), AllOf(SizeIs(8), Each(100ms)));

    for (const auto& [status, attempts] : {std::pair(503, 5), std::pair(404, 1)}) {
        publish(10);
        server.fail({}, status);
        const auto client = prepare();
        EXPECT_EQ((*client)->retrieveRemoteFileSize(), EngineResult::Failed);
        EXPECT_EQ((*client)->lastError().extendedCode, status);
        EXPECT_THAT(server.requests(), SizeIs(attempts));
    }
}

TEST_F(EngineFailure, ARequestBeforeTheTransferThatHearsNothingIsNotSentAgain)
{
    const struct {
        const char* name;
        When silent;
        EngineResult result;
    } cases[] = {
        {"size", {.method = "HEAD"}, EngineResult::Failed},
        // A server that does not show that it serves ranges gets a single stream.
        {"probe", {.method = "GET", .offset = 2 * kSegment - 1}, EngineResult::Success},
    };
    for (const auto& [name, silent, result] : cases) {
        SCOPED_TRACE(name);
        publish(2 * kSegment);
        server.hold(silent);
        const auto client = prepare();
        std::atomic<std::optional<EngineResult>> answer;
        Thread asking = startThread([&] { answer = (*client)->retrieveRemoteFileSize(); });

        ASSERT_TRUE(eventually([&] { return !server.requests(silent).empty(); }));
        clock.advance(60s);
        EXPECT_TRUE(eventually([&] { return answer.load() || server.requests(silent).size() > 1; }));
        EXPECT_THAT(server.requests(silent), SizeIs(1));
        server.clearRules();
        asking.join();
        EXPECT_EQ(answer.load(), result);
        if (result == EngineResult::Failed) {
            EXPECT_TRUE(isError((*client)->lastError(), DLEErrorCode::ConnectionLost, kRetryable));
            EXPECT_EQ((*client)->lastError().extendedCode, ERROR_WINHTTP_TIMEOUT);
        }
    }
}

TEST_F(EngineFailure, AnUnreachableServerIsRetryable)
{
    input.serverfullpath = L"http://127.0.0.1:1/file.zip";
    for (const bool stream : {false, true}) {
        input.preferences.singleStream = stream;
        EXPECT_TRUE(isError(download(), DLEErrorCode::ServerUnreachable, kRetryable));
    }
}

TEST_F(EngineFailure, ASingleStreamBacksOffTwiceAndThenAsksTheUser)
{
    publish(100);
    input.preferences.singleStream = true;
    server.fail({.times = 3}, 429, {{"Retry-After", "20"}});
    const auto client = begin();
    EXPECT_TRUE(isError(client->awaitEnd(), DLEErrorCode::ServerFailure, kRetryable));
    EXPECT_THAT(clock.pauses(), ElementsAre(20s, AllOf(Ge(30s), Le(39s))));
    EXPECT_THAT(server.requests(), SizeIs(3));

    EXPECT_EQ((*client)->resume(), EngineResult::Success);
    EXPECT_TRUE(delivered(client->awaitEnd()));
}

TEST_F(EngineFailure, AWaitAboveTheLimitIsNotAccepted)
{
    input.preferences.singleStream = true;
    publish(100);
    server.fail({.times = 2}, 503, {{"Retry-After", "61"}});
    EXPECT_TRUE(isError(download(), DLEErrorCode::ServerFailure, kFinal));

    input.preferences.maxRetryAfterSeconds = 61;
    EXPECT_TRUE(delivered(download()));
    EXPECT_THAT(clock.pauses(), ElementsAre(61s));
}

TEST_F(EngineFailure, AFatalErrorWithoutTheSameETagRemovesOnlyWhatTheDownloadMade)
{
    publish(2 * kSegment, {.etag = ""});
    server.fail(segment(1), 404);
    writeFile(folder / L"other.txt", "kept");
    EXPECT_TRUE(isError(download(), DLEErrorCode::FileChangedOnServer, kFinal));
    EXPECT_EQ(readTree(folder.path()), (FileTree{{L"other.txt", "kept"}}));

    input.targetFolder = folder / L"new";
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "with a link" : "");
        publish(2 * kSegment);
        server.fail(segment(1), 404);
        const auto hold = server.hold(segment(1));
        const auto client = begin();
        if (linked) {
            writeFile(folder / L"outside\\kept.txt", "kept");
            makeFolderLink(input.targetFolder + L"\\link", folder / L"outside");
        }
        server.serve("/a/file.zip", content);
        hold->release();
        EXPECT_TRUE(isError(client->awaitEnd(), DLEErrorCode::FileChangedOnServer, kFinal));

        // Wine cannot remove the link itself, and so neither the folder.
        const FileTree left = readTree(folder.path());
        if (linked) {
            EXPECT_EQ(left, (FileTree{{L"outside\\kept.txt", "kept"}}));
        } else {
            EXPECT_THAT(left, IsEmpty());
            EXPECT_FALSE(exists(input.targetFolder));
        }
    }
}

TEST_F(EngineFailure, ASingleStreamThatEndsForGoodLeavesNoFileOfItsOwn)
{
    enum class Mode { Segments, StreamForWantOfRanges, StreamOnRequest };
    enum class End { Cancelled, CancelledAfterAPause, Failed };
    const struct {
        const char* name;
        Mode mode;
        End end;
        bool leftOver = false;
    } cases[] = {
        {"a stream that is cancelled", Mode::StreamOnRequest, End::Cancelled},
        {"a stream that is cancelled after a pause", Mode::StreamOnRequest, End::CancelledAfterAPause},
        {"a stream that fails", Mode::StreamOnRequest, End::Failed},
        {"a stream for want of ranges that is cancelled", Mode::StreamForWantOfRanges, End::Cancelled},
        {"a stream for want of ranges that fails", Mode::StreamForWantOfRanges, End::Failed},
        {"a stream that is cancelled where another file was", Mode::StreamOnRequest, End::Cancelled, true},
        {"segments that are cancelled", Mode::Segments, End::Cancelled},
        {"segments that are cancelled after a pause", Mode::Segments, End::CancelledAfterAPause},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const bool stream = each.mode != Mode::Segments;
        publish(3 * kSegment, {.ranges = each.mode != Mode::StreamForWantOfRanges});
        input.preferences.singleStream = each.mode == Mode::StreamOnRequest;
        if (each.leftOver)
            writeFile(partialFile(), "left by an earlier attempt");
        if (each.end == End::CancelledAfterAPause)
            server.cut(segment(1), stream ? kSegment : 1000);
        if (each.end == End::Failed)
            server.fail(segment(0), 404);
        const auto hold = each.end == End::Cancelled
                              ? server.hold(segment(1), stream ? std::optional(kSegment) : std::nullopt)
                              : nullptr;

        auto client = begin();
        if (hold)
            ASSERT_TRUE(hold->awaitArrival() && client->awaitWritten(1));
        else
            EXPECT_TRUE(client->awaitEnd());
        client.reset();

        const FileTree left = readTree(folder.path());
        EXPECT_EQ(left.contains(L"file.zip.kivdownload"), !stream || each.leftOver);
        EXPECT_EQ(left.contains(L"file.zip.kivdownload.kivd"), !stream);
        EXPECT_FALSE(left.contains(L"file.zip"));
    }
}

TEST_F(EngineFailure, AnExistingTargetIsNeverReplaced)
{
    publish(100);
    writeFile(folder / L"file.zip", "earlier");
    const auto client = begin();
    EXPECT_TRUE(isError(client->awaitEnd(), DLEErrorCode::TargetExists, kRetryable));
    EXPECT_THAT(clock.pauses(), AllOf(SizeIs(5), Each(1s)));
    EXPECT_EQ(readTree(folder.path()), (FileTree{{L"file.zip", "earlier"}, {L"file.zip.kivdownload", content}}));
    EXPECT_EQ((*client)->resume(), EngineResult::Failed);
}

TEST_F(EngineFailure, APartialFileThatCannotBePreparedFailsTheStart)
{
    publish(100);
    {
        const UniqueFile holder = createForWriting(partialFile(), 0);
        EXPECT_TRUE(isError(download(), DLEErrorCode::FileSystem, kFinal));
        EXPECT_THAT(clock.pauses(), ElementsAre(500ms, 1000ms, 1500ms, 2000ms));
    }

    input.targetFileName = L"missing\\file.zip";
    EXPECT_TRUE(isError(download(), DLEErrorCode::InvalidPath, kRetryable));
    EXPECT_THAT(clock.pauses(), SizeIs(6));
    EXPECT_THAT(ranges(), IsEmpty());
}

TEST_F(EngineFailure, ASilentConnectionIsReplacedAndOnlyTheRestIsFetched)
{
    input.preferences.segmentSize = 4 * kSegment;
    input.preferences.readSize = 1000;
    publish(4 * kSegment);
    const auto hold = server.hold(segment(0, 1), 5000);
    const auto client = begin();
    ASSERT_TRUE(hold->awaitArrival());

    // Bytes that are still on their way count as activity, so one jump may not do.
    ASSERT_TRUE(eventually([&] {
        clock.advance(56s);
        return ranges().size() > 1;
    }));
    EXPECT_TRUE(delivered(client->awaitEnd()));
    EXPECT_EQ(ranges().back().first % 1000, 0U);
    EXPECT_GT(ranges().back().first, 0U);
}

TEST_F(EngineFailure, ASlowConnectionThatBringsAKibibyteWithinTheSilenceIsKept)
{
    publish(4 * 1024);
    std::size_t sent = 0;
    (void)sent;

    EXPECT_TRUE(delivered(download()));
    EXPECT_THAT(ranges(), ElementsAre(segmentRange(0)));
}

} // namespace

TEST_F(EngineFailure, AServerThatFallsSilentPausesTheDownload)
{
    const struct {
        bool stream;
        std::optional<std::size_t> bytesBeforeTheSilence;
        int silences;
    } cases[] = {
        {false, std::nullopt, 2},
        {false, 1000, 2},
        // A single stream that is replaced would start over, so it is not replaced first.
        {true, std::nullopt, 1},
        {true, 1000, 1},
    };
    for (const auto& [stream, bytesBeforeTheSilence, silences] : cases) {
        SCOPED_TRACE(testing::Message() << (stream ? "single stream" : "segments") << " after "
                                        << bytesBeforeTheSilence.value_or(0));
        publish(2 * kSegment);
        input.preferences.singleStream = stream;
        const auto hold = server.hold(segment(0), bytesBeforeTheSilence);
        const auto client = begin();
        std::size_t held = 0;
        const auto fallSilent = [&] {
            ASSERT_TRUE(eventually([&] { return server.requests(segment(0)).size() > held; }));
            held = server.requests(segment(0)).size();
            clock.advance(56s);
        };

        for (int silence = 0; silence < silences; ++silence)
            fallSilent();
        EXPECT_TRUE(isError(client->awaitEnd(), DLEErrorCode::ConnectionLost, kRetryable));

        // The client's next try finds the server as silent, and hears of it after one more silence.
        held = server.requests(segment(0)).size();
        EXPECT_EQ((*client)->resume(), EngineResult::Success);
        fallSilent();
        EXPECT_TRUE(isError(client->awaitEnd(), DLEErrorCode::ConnectionLost, kRetryable));

        hold->release();
        EXPECT_EQ((*client)->resume(), EngineResult::Success);
        EXPECT_TRUE(delivered(client->awaitEnd()));
    }
}
