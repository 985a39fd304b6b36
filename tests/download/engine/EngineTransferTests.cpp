#include "download/engine/EngineFixture.h"

#include "core/FileIO.h"
#include "core/text/Strings.h"
#include "platform/system/OSUtils.h"
#include "support/Gzip.h"

#include <gmock/gmock.h>

using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class EngineTransfer : public EngineTest {};

/// "hello", as gzip packs it.
const std::string kGzippedHello("\x1f\x8b\x08\0\0\0\0\0\0\x03\xcb\x48\xcd\xc9\xc9\x07\0\x86\xa6\x10\x36\x05\0\0\0", 25);

TEST_F(EngineTransfer, RangesTileTheFileInBothModes)
{
    for (const bool fast : {true, false}) {
        for (const std::size_t size : {1U, kSegment - 1, kSegment + 1, 4 * kSegment, 30 * kSegment + 77}) {
            SCOPED_TRACE(testing::Message() << size << (fast ? " fast" : " normal"));
            publish(size);
            input.preferences.useThornwhaleDownload = fast;
            input.preferences.newAdaptiveAlgorithm = fast;
            const auto client = begin();
            EXPECT_TRUE(delivered(client->awaitEnd()));

            std::vector<ByteRange> tiles;
            for (std::uint32_t index = 0; index * kSegment < size; ++index)
                tiles.push_back(segmentRange(index));
            EXPECT_EQ(sortedRanges(), tiles);
            EXPECT_EQ(client->written().size(), tiles.size());
            EXPECT_EQ(client->progress().bytesOnDisk, size);
            EXPECT_EQ((*client)->remoteFileSize(), size);
        }
    }
}

TEST_F(EngineTransfer, OneStreamServesWhenRangesCannot)
{
    const struct {
        const char* name;
        ServeOptions server;
        bool clientAsks;
    } cases[] = {
        {"claims ranges but ignores them", {.ranges = false, .headers = {{"Accept-Ranges", "bytes"}}}, false},
        {"no length", {.announceLength = false}, false},
        {"the client's wish", {}, true},
    };
    for (const auto& each : cases) {
        for (const std::size_t size : {0U, 3 * kSegment, 3 * kSegment + 5}) {
            SCOPED_TRACE(testing::Message() << each.name << ", " << size);
            publish(size, each.server);
            input.preferences.singleStream = each.clientAsks;
            input.preferences.useThornwhaleDownload = size != 3 * kSegment;
            const auto client = begin();
            EXPECT_TRUE(delivered(client->awaitEnd()));
            EXPECT_THAT(ranges(), IsEmpty());
            EXPECT_EQ(server.requests({.method = "HEAD"}).size(), each.clientAsks ? 0U : 1U);
            EXPECT_EQ(client->written().size(), (size + kSegment - 1) / kSegment);
            EXPECT_EQ(client->progress().bytesOnDisk, size);
        }
    }
}

TEST_F(EngineTransfer, AStreamShorterThanHeadSaidIsNotPadded)
{
    publish(1000, {.ranges = false});
    server.tamper({.method = "HEAD"},
                  [](const Request&, Answer& answer) { answer.headers["Content-Length"] = "5000"; });
    EXPECT_TRUE(delivered(download()));
}

TEST_F(EngineTransfer, AGzippedStreamIsInflatedOrRefused)
{
    input.preferences.singleStream = true;
    validate = false;
    content = "hello";
    const ServeOptions gzip{.headers = {{"Content-Encoding", "gzip"}}};

    server.serve("/a/file.zip", kGzippedHello.substr(0, 14), gzip);
    EXPECT_TRUE(isError(download(), DLEErrorCode::ServerFailure, kFinal));
    EXPECT_THAT(readTree(folder.path()), IsEmpty());

    server.serve("/a/file.zip", kGzippedHello, gzip);
    EXPECT_TRUE(delivered(download()));
    EXPECT_EQ(server.requests().back().header("Accept-Encoding"), "gzip");

    EXPECT_TRUE(isError(download(), DLEErrorCode::TargetExists, kRetryable));
    EXPECT_TRUE(delivered(std::nullopt));
}

TEST_F(EngineTransfer, AStreamBeyondItsBoundIsRefusedAsItArrivesOrInflates)
{
    input.preferences.singleStream = true;
    input.preferences.largestStream = 3 * kSegment;
    validate = false;
    const std::string large(3 * kSegment + 1, 'x');
    const ServeOptions gzip{.headers = {{"Content-Encoding", "gzip"}}};
    const struct {
        const char* name;
        std::string body;
        ServeOptions options;
        bool endless = false;
    } refused[] = {
        {"announced", large, {}},
        {"unannounced", large + std::string(10 * kSegment, 'y'), {.announceLength = false}},
        {"inflated", gzipOf(large), gzip},
        {"endless", "", {}, true},
    };
    for (const auto& each : refused) {
        SCOPED_TRACE(each.name);
        server.clearRules();
        server.serve("/a/file.zip", each.body, each.options);
        if (each.endless)
            server.neverEnd({.method = "GET"});
        EXPECT_TRUE(isError(download(), DLEErrorCode::TooLarge, kFinal));
        EXPECT_FALSE(exists(folder / L"file.zip"));
        EXPECT_LE(exists(partialFile()) ? readFile(partialFile()).size() : 0, input.preferences.largestStream);
    }

    server.clearRules();
    content = large.substr(1);
    server.serve("/a/file.zip", gzipOf(content), gzip);
    EXPECT_TRUE(delivered(download()));
}

TEST_F(EngineTransfer, AGzipStreamIsInflatedAsItArrivesWithinItsDeclaredSize)
{
    input.preferences.singleStream = true;
    const ServeOptions gzip{.headers = {{"Content-Encoding", "gzip"}}};
    publish(4 * kSegment + 5);
    const std::string packed = gzipOf(content);
    server.serve("/a/file.zip", packed, gzip);
    input.declaredSize = content.size();

    // The segments are validated, written and counted as what they inflate to, before the stream has ended.
    const auto hold = server.hold({.method = "GET", .times = 1}, packed.size() - 10);
    const auto client = begin();
    ASSERT_TRUE(hold->awaitArrival());
    EXPECT_TRUE(client->awaitWritten(3));
    hold->release();
    EXPECT_TRUE(delivered(client->awaitEnd()));
    EXPECT_EQ(client->progress().bytesOnDisk, content.size());

    // A body that is cut is sent again; what inflates beyond the declared size is damaged.
    server.cut({.method = "GET", .times = 1}, packed.size() / 2);
    removeTree(folder / L"file.zip");
    EXPECT_TRUE(delivered(download()));
    EXPECT_EQ(server.requests({.method = "GET"}).size(), 3U);

    removeTree(folder / L"file.zip");
    input.declaredSize = content.size() - 1;
    EXPECT_TRUE(isError(download(), DLEErrorCode::ServerFailure, kFinal));
    EXPECT_THAT(readTree(folder.path()), IsEmpty());

    // Bytes that inflate to far more than a segment holds come in one piece, whose output fills segment after segment.
    content = std::string(4 * kSegment + 5, 'z');
    server.serve("/a/file.zip", gzipOf(content), gzip);
    input.declaredSize = content.size();
    EXPECT_TRUE(delivered(download()));
}

TEST_F(EngineTransfer, AnOverlappedExtractionGetsTheEndFirstAndKeepsThePartialName)
{
    publish(8 * kSegment + 9);
    input.preferences.overlappedExtraction = true;
    input.preferences.threadCount = 1;
    EXPECT_FALSE(download());

    std::vector<std::uint64_t> order;
    for (const ByteRange& range : ranges())
        order.push_back(range.first / kSegment);
    EXPECT_THAT(order, ElementsAre(8, 7, 6, 5, 4, 3, 0, 1, 2));
    EXPECT_TRUE((readTree(folder.path()) == FileTree{{L"file.zip.kivdownload", content}}));
}

TEST_F(EngineTransfer, APartOfAFileCanBeAskedFor)
{
    validate = false;
    const struct {
        std::uint64_t start, count;
        bool ranges;
        DLEErrorCode error;
    } cases[] = {
        {100, 0, true, DLEErrorCode::None},
        {0, 1, true, DLEErrorCode::None},
        {7, kSegment + 3, true, DLEErrorCode::None},
        {2 * kSegment, 0, true, DLEErrorCode::InvalidInput},
        {5, UINT64_MAX, true, DLEErrorCode::InvalidInput},
        {100, 0, false, DLEErrorCode::FilePartNotSupported},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.start << '+' << each.count);
        publish(2 * kSegment, {.ranges = each.ranges});
        input.preferences.startAddress = each.start;
        input.preferences.bytesToDownload = each.count;
        const auto error = download();
        content = content.substr(each.start, each.count != 0 ? each.count : std::string::npos);
        EXPECT_TRUE(each.error == DLEErrorCode::None ? delivered(error) : isError(error, each.error, kRetryable));
    }
}

TEST_F(EngineTransfer, RangesReachBeyondFourGibibytes)
{
    constexpr std::uint64_t kStart = 5ULL << 30;
    const std::wstring huge = folder / L"huge";
    content = randomBytes(2 * kSegment);
    {
        const UniqueFile file = createForWriting(huge);
        ASSERT_TRUE(seekTo(file, kStart) && writeAll(file, content));
    }
    server.serveFile("/a/file.zip", huge);
    input.preferences.startAddress = kStart;
    const auto error = download();
    removeTree(huge);
    EXPECT_TRUE(delivered(error));
}

TEST_F(EngineTransfer, RequestsCarryTheHeadersAndFollowRedirects)
{
    publish(kSegment + 9);
    server.serve("/sizes/file", content);
    server.handle("/moved", [](const Request&) {
        return Answer{.status = 302, .headers = {{"Location", "/a/file.zip"}}};
    });
    input.serverfullpath = server.url("/moved?token=1");
    input.serverfullpathForHeadCall = L"https://elsewhere.example/sizes/file";
    input.targetFileName = L"file.zip";
    input.preferences.extraHeaders = {{L"x-api-key", L"key"}};
    EXPECT_TRUE(delivered(download()));

    EXPECT_EQ(server.requests({.method = "HEAD"}).at(0).path, "/sizes/file");
    EXPECT_EQ(server.requests({.method = "GET"}).at(0).target, "/moved?token=1");
    for (const Request& request : server.requests()) {
        EXPECT_EQ(request.header("x-api-key"), "key");
        EXPECT_EQ(request.header("User-Agent"), "Quarrendel");
    }
}

TEST_F(EngineTransfer, SecretHeadersDoNotFollowARedirectToAnotherOrigin)
{
    const struct {
        const char* name;
        std::string target;
        bool fast;
        std::function<void(LoopbackServer&)> plant;
    } cases[] = {
        {"another path", "/b/file.zip", true, {}},
        {"the same path", "/a/file.zip", true, {}},
        {"the same path, normal mode", "/a/file.zip", false, {}},
        {"a size query that is tried again", "/a/file.zip", true,
         [](LoopbackServer& elsewhere) { elsewhere.fail({.method = "HEAD", .times = 1}, 503); }},
        {"a probe that is tried again", "/a/file.zip", false,
         [this](LoopbackServer& elsewhere) {
             elsewhere.fail({.method = "GET", .offset = content.size() - 1, .times = 1}, 503);
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        publish(kSegment + 9);
        LoopbackServer elsewhere;
        elsewhere.serve(each.target, content);
        if (each.plant)
            each.plant(elsewhere);
        server.handle("/a/file.zip", [target = toUTF8String(elsewhere.url(each.target))](const Request&) {
            return Answer{.status = 302, .headers = {{"Location", target}}};
        });
        input.preferences.useThornwhaleDownload = each.fast;
        input.preferences.extraHeaders = {{L"x-api-key", L"key"}, {L"x-zerva-app-id", L"app"}};
        EXPECT_TRUE(delivered(download()));

        // Wine aims the connection of a redirected request at the new server, whatever the connection does next.
        const std::vector<Request> redirected = elsewhere.requests();
        ASSERT_THAT(redirected, testing::Not(IsEmpty()));
        for (const Request& request : redirected) {
            EXPECT_EQ(request.header("x-api-key"), std::nullopt) << request.method << ' ' << request.target;
            EXPECT_EQ(request.header("x-zerva-app-id"), "app");
        }
        for (const Request& request : server.requests())
            EXPECT_EQ(request.header("x-api-key"), "key");
    }
}

TEST_F(EngineTransfer, HalfOfTheThreadsWorkAtFirstAndValidateSideBySide)
{
    for (const bool adaptive : {true, false}) {
        publish(20 * kSegment);
        input.adaptiveThreadControl = adaptive;
        input.preferences.threadCount = 7;

        std::atomic<int> validating = 0;
        const int expected = adaptive ? 4 : 7;
        Event proceed(Event::Reset::Manual);
        EngineClient client([&](const DLESegment&) { return ++validating, proceed.waitFor(kPatience); }, {});
        ASSERT_EQ(client->init(input), EngineResult::Success);
        ASSERT_EQ(client->start(), EngineResult::Success);
        EXPECT_TRUE(eventually([&] { return validating >= expected; }));
        EXPECT_EQ(std::ssize(ranges()), expected);
        proceed.set();
        EXPECT_TRUE(delivered(client.awaitEnd()));
    }
}

TEST_F(EngineTransfer, ASlowDiskHoldsTheNetworkBack)
{
    constexpr std::size_t kSegments = 40;
    validate = false;
    input.preferences.segmentSize = kMaxSegmentSize;
    input.preferences.threadCount = 4;
    input.adaptiveThreadControl = false;
    const std::wstring large = folder / L"large";
    {
        const UniqueFile file = createForWriting(large);
        ASSERT_TRUE(seekTo(file, kSegments * kMaxSegmentSize) && SetEndOfFile(file.get()));
    }
    server.serveFile("/a/file.zip", large);

    // 24 segments fill the backlog, and each thread may have begun one more.
    Event diskReady(Event::Reset::Manual);
    std::atomic<std::size_t> received = 0;
    EngineClient client([&](const DLESegment&) { return ++received, true; },
                        [&](const DLESegment&) { return diskReady.waitFor(kPatience); });
    ASSERT_EQ(client->init(input), EngineResult::Success);
    ASSERT_EQ(client->start(), EngineResult::Success);
    EXPECT_TRUE(
        eventually([&] { return received >= 24 && received + 1 == server.requests({.method = "GET"}).size(); }));
    EXPECT_LE(received, 28U);

    diskReady.set();
    EXPECT_FALSE(client.awaitEnd());
    EXPECT_EQ(client.written().size(), kSegments);
}

TEST_F(EngineTransfer, CallsOutOfOrderAreRefused)
{
    publish(2 * kSegment);
    const auto hold = server.hold(segment(0));
    EngineClient client({}, {});
    EXPECT_EQ(client->start(), EngineResult::NotInitialised);
    EXPECT_EQ(client->pause(), EngineResult::NotInitialised);
    EXPECT_EQ(client->init({}), EngineResult::SetupFailed);
    EXPECT_TRUE(isError(client->lastError(), DLEErrorCode::InvalidInput, kRetryable));

    ASSERT_EQ(client->init(input), EngineResult::Success);
    EXPECT_EQ(client->init(input), EngineResult::WrongState);
    EXPECT_EQ(client->pause(), EngineResult::NotRunning);
    ASSERT_EQ(client->start(), EngineResult::Success);
    EXPECT_EQ(client->start(), EngineResult::WrongState);
    EXPECT_EQ(client->setPreferences({}), EngineResult::Running);
    EXPECT_EQ(client->resume(), EngineResult::Success);
    hold->release();
    EXPECT_TRUE(delivered(client.awaitEnd()));
}

TEST_F(EngineTransfer, TheLogHasOnePairOfBannersForOverlappingUsers)
{
    const std::wstring log = *OSUtils::GetTempFolderPath() + L"Quarrendel\\Krq\\ZervaDownload\\VUD.log";
    const auto count = [&](std::wstring_view text) {
        const std::string bytes = readFile(log);
        return splitString({reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2}, text).size() - 1;
    };
    removeTree(log);
    publish(10);
    {
        const ZORLibraryReference other;
        EXPECT_TRUE(delivered(download()));
        EXPECT_EQ(count(L"****End****"), 0U);
    }
    EXPECT_EQ(count(L"ZOR Version is 5.6.0.13"), 1U);
    EXPECT_EQ(count(L"File download complete: " + input.serverfullpath + L" size: 10 Bytes"), 1U);
    EXPECT_EQ(count(L"****End****"), 1U);
}

} // namespace
