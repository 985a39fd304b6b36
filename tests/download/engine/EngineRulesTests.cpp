#include "download/engine/DownloadGlobalData.h"
#include "download/engine/SegmentPlan.h"
#include "download/engine/http/HttpErrors.h"
#include "download/engine/jobs/AdaptiveThreadController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Type = DownloadErrorType;
using Action = RecoveryAction;

namespace {

TEST(EngineRules, UrlsAreTakenApart)
{
    const struct {
        const wchar_t* url;
        bool secure;
        const wchar_t* host;
        int port;
        const wchar_t* path;
        const wchar_t* name;
    } cases[] = {
        {L"https://h:8443/a/b/file.zip", true, L"h", 8443, L"a/b/file.zip", L"file.zip"},
        {L"HTTPS://h/f", true, L"h", 443, L"f", L"f"},
        {L"http://h/f?at=1:2", false, L"h", 80, L"f?at=1:2", L"f?at=1:2"},
        {L"h/f", false, L"h", 80, L"f", L"f"},
    };
    for (const auto& each : cases) {
        DownloadSettings settings;
        ASSERT_TRUE(settings.setInput({.serverfullpath = each.url})) << each.url;
        EXPECT_EQ(std::tie(settings.secure, settings.host, settings.port, settings.objectPath, settings.fileName),
                  std::tie(each.secure, each.host, each.port, each.path, each.name));
    }
    for (const wchar_t* refused : {L"", L"http://h", L"http://h/folder/", L"http://h:65616/f"})
        EXPECT_FALSE(DownloadSettings().setInput({.serverfullpath = refused})) << refused;
}

TEST(EngineRules, PreferencesAreClampedAndMerged)
{
    const struct {
        bool newAlgorithm;
        std::uint32_t threads, expectedThreads, segment, expectedSegment;
    } cases[] = {
        {false, 15, 15, 0, 65536},
        {false, 16, 12, 65537, 65537},
        {true, 50, 50, 8388608, 4194304},
        {true, 51, 40, 4194304, 4194304},
    };
    for (const auto& each : cases) {
        DownloadSettings settings;
        settings.applyPreferences(
            {.newAdaptiveAlgorithm = each.newAlgorithm, .segmentSize = each.segment, .threadCount = each.threads});
        EXPECT_EQ(settings.preferences.threadCount, each.expectedThreads);
        EXPECT_EQ(settings.preferences.segmentSize, each.expectedSegment);
    }

    DownloadSettings settings;
    settings.applyPreferences({.extraHeaders = {{L"b", L"old"}, {L"c", L"3"}}});
    settings.applyPreferences({.extraHeaders = {{L"b", L"2"}, {L"a", L"1"}}});
    EXPECT_FALSE(settings.applyPreferences({.extraHeaders = {{L"a", L"1\nHost: other"}}}));
    EXPECT_FALSE(settings.applyPreferences({.extraHeaders = {{L"x:y\rz", L"1"}}}));
    EXPECT_EQ(settings.headerBlock(), L"a:1\r\nb:2\r\nc:3\r\n");
    settings.applyPreferences({.extraHeaders = {{L"d", L"4"}}, .replaceHeaders = true});
    EXPECT_EQ(settings.headerBlock(), L"d:4\r\n");
}

TEST(EngineRules, SegmentsTileTheFileBeyondFourGibibytes)
{
    const struct {
        std::uint64_t total;
        std::uint32_t size, count, lastLength;
        std::uint64_t lastOffset;
    } cases[] = {
        {5 * kMinSegmentSize, kMinSegmentSize, 5, kMinSegmentSize, 4 * kMinSegmentSize},
        {5 * kMinSegmentSize - 1, kMinSegmentSize, 5, kMinSegmentSize - 1, 4 * kMinSegmentSize},
        {(5ULL << 30) + 7, kDefaultSegmentSize, 2561, 7, 5ULL << 30},
        {5ULL << 30, kDefaultSegmentSize, 2560, kDefaultSegmentSize, (5ULL << 30) - kDefaultSegmentSize},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.total);
        const SegmentGrid grid(each.total, each.size, false);
        ASSERT_EQ(grid.count(), each.count);
        const Segment last = grid.at(each.count - 1);
        EXPECT_EQ(std::tie(last.offset, last.length), std::tie(each.lastOffset, each.lastLength));
        EXPECT_FALSE(grid.isUrgent(each.count - 1));
    }

    // The last five full segments and the short one.
    const SegmentGrid overlapped(20 * kMinSegmentSize + 1, kMinSegmentSize, true);
    for (std::uint32_t index = 0; index < overlapped.count(); ++index)
        EXPECT_EQ(overlapped.isUrgent(index), index >= 15) << index;
}

/// How many errors in a row are simply tried again.
int retriesOf(RetryPolicy& policy, const DownloadError& error)
{
    int retries = 0;
    while (retries < 100 && policy.classify(error).action == Action::Retry)
        ++retries;
    return retries;
}

TEST(EngineRules, RetriesAreCountedByTypeAndBySegment)
{
    const struct {
        Type type;
        int retries, retriesOnceOvershot, retriesLeftOnceDataFlows;
    } cases[] = {
        {Type::ConnectionLost, 12, 12, 12},   {Type::Timeout, 12, 12, 12},
        {Type::Intermittent, 12, 12, 12},     {Type::InvalidServerResponse, 12, 12, 12},
        {Type::ServerUnreachable, 12, 0, 11}, {Type::SegmentValidation, 10, 10, 9},
        {Type::DeadConnections, 0, 0, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.type));
        RetryPolicy policy;
        EXPECT_EQ(retriesOf(policy, {each.type}), each.retries);
        EXPECT_EQ(retriesOf(policy, {each.type}), each.retriesOnceOvershot);

        policy = {};
        policy.classify({each.type});
        policy.forgetIntermittentErrors();
        EXPECT_EQ(retriesOf(policy, {each.type}), each.retriesLeftOnceDataFlows);
    }

    RetryPolicy policy;
    policy.classify({.type = Type::SegmentValidation, .segmentIndex = 4});
    EXPECT_EQ(retriesOf(policy, {.type = Type::SegmentValidation, .segmentIndex = 5}), 10);
}

TEST(EngineRules, SystemErrorsBecomeTheClientsCodes)
{
    const auto network = [](DWORD error) { return RetryPolicy().classify(mapSystemError(error)); };
    const struct {
        DLEErrorInfo info;
        int code;
        DWORD extendedCode;
        Action action;
    } cases[] = {
        {network(WSAETIMEDOUT), -45, ERROR_WINHTTP_TIMEOUT, Action::Retry},
        {network(WSAECONNRESET), -45, ERROR_WINHTTP_CONNECTION_ERROR, Action::Retry},
        {network(ERROR_WINHTTP_NAME_NOT_RESOLVED), -50, ERROR_WINHTTP_NAME_NOT_RESOLVED, Action::Retry},
        {network(ERROR_WINHTTP_SECURE_CHANNEL_ERROR), -40, ERROR_WINHTTP_SECURE_FAILURE, Action::Fatal},
        {classifyFileSystemError(ERROR_DISK_FULL, L""), -30, ERROR_DISK_FULL, Action::PauseForUser},
        {classifyFileSystemError(ERROR_ACCESS_DENIED, L""), -20, ERROR_ACCESS_DENIED, Action::PauseForUser},
        {classifyFileSystemError(3, std::wstring(250, L'x')), -80, 3, Action::PauseForUser},
        {classifyFileSystemError(3, std::wstring(251, L'x')), -90, 3, Action::PauseForUser},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(std::tuple(static_cast<int>(each.info.code), each.info.extendedCode, each.info.action),
                  std::tie(each.code, each.extendedCode, each.action));
    }
}

TEST(EngineRules, StoredErrorsAreHandledOneTypeAtATime)
{
    DownloadGlobalData download;
    download.addValidationError(1);
    for (int count = 0; count < 20; ++count)
        download.addError({Type::Timeout});

    EXPECT_EQ(download.processErrors()->info.action, Action::PauseForUser);
    EXPECT_EQ(download.processErrors()->type, Type::SegmentValidation);
    EXPECT_FALSE(download.processErrors());
}

/// The thread counts that the controller chooses, second by second, on a link that so many threads fill.
std::vector<std::uint32_t> adapt(std::uint32_t threads, std::uint32_t usefulThreads, std::size_t backlog = 0)
{
    constexpr std::uint64_t kBytesOfOneThread = 1'000'000;
    AdaptiveThreadController controller;
    std::vector<std::uint32_t> counts;
    std::uint64_t total = 0;
    for (auto now = 1s; now <= 300s; ++now) {
        total += std::min(threads, usefulThreads) * kBytesOfOneThread;
        const AdaptiveDecision decision = controller.step({now, total, threads, 6, backlog});
        if (decision != AdaptiveDecision::NoChange)
            counts.push_back(threads += decision == AdaptiveDecision::AddThread ? 1 : -1);
    }
    return counts;
}

TEST(EngineRules, TheThreadCountFollowsTheThroughputWithinItsLimits)
{
    using namespace testing;
    const auto growing = adapt(2, 100);
    ASSERT_THAT(growing, SizeIs(Gt(4)));
    EXPECT_THAT(std::span(growing).first(4), ElementsAre(3, 4, 5, 6));
    EXPECT_THAT(growing, Each(Le(6)));

    // Threads that add nothing are shed, one probe after another.
    const auto saturated = adapt(5, 1);
    EXPECT_THAT(saturated, AllOf(Contains(1), Each(Ge(1))));
    EXPECT_LE(saturated.back(), 2U);

    EXPECT_THAT(adapt(4, 100, 501), ElementsAre(3, 2, 1));
}

} // namespace
