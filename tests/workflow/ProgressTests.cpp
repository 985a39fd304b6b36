#include "workflow/progress/ProgressManager.h"

#include "catalogue/product/ApplicationManager.h"
#include "support/Failures.h"
#include "support/ProgressLog.h"
#include "support/TestClock.h"
#include "workflow/progress/ProgressDocuments.h"
#include "workflow/tasks/PackageProcessor.h"

#include <gmock/gmock.h>

using test::ProgressRecord;
using testing::AllOf;
using testing::ElementsAre;
using enum ProgressMessageType;

namespace {

class Progress : public testing::Test {
protected:
    Progress() { progress.start(); }

    PackageInfo& addPackage(std::uint64_t size, std::initializer_list<TaskKind> kinds, const wchar_t* type = L"noncore")
    {
        PackageInfo& package = *info.packages.emplace_back(std::make_unique<PackageInfo>(info));
        package.setProperties({{L"PackageName", std::to_wstring(info.packages.size())},
                               {L"Type", type},
                               {L"DownloadSize", std::to_wstring(size)},
                               {L"ExtractSize", std::to_wstring(size)}});
        for (const TaskKind kind : kinds)
            progress.addTask(package, kind);
        return package;
    }

    void post(PackageInfo& package, TaskKind kind, ProgressMessageType type, std::uint64_t bytes = 0)
    {
        progress.postMessage({.package = &package, .kind = kind, .type = type, .bytes = bytes});
    }

    /// The figures as they stand, which an event reports whatever the throttle says.
    ProgressRecord look()
    {
        postAnalyticsEvent(progress, {});
        return log.waitFor(FELKO_PROGRESS_EVENT);
    }

    test::TestClock clock;
    test::ProgressLog log;
    RunState state;
    ProgressManager progress{L"session", state, {test::ProgressLog::callback(), [] {}}};
    ApplicationManager product{{}, progress, state};
    ProductInfo info{product};
};

TEST_F(Progress, EveryTaskIsAPointAndTheRestGoesByBytes)
{
    const struct {
        WorkflowType type;
        bool esdMode;
        std::array<float, 3> shares;
    } cases[] = {
        {WorkflowType::Install, false, {46, 46, 8}},
        {WorkflowType::Update, true, {0, 84, 16}},
        {WorkflowType::Repair, false, {0, 0, 100}},
        {WorkflowType::Download, false, {100, 0, 0}},
    };
    constexpr TaskKind kKinds[] = {TaskKind::Download, TaskKind::Extract, TaskKind::Install};
    PackageInfo& package = addPackage(1000, {});

    for (const auto& run : cases) {
        ProgressLedger ledger;
        ledger.apply({.type = ExtraPoint});
        for (const TaskKind kind : kKinds)
            ledger.addTask(package, kind);
        ledger.setWeights(run.type, run.esdMode);

        float expected = 1;
        for (std::size_t phase = 0; phase < std::size(kKinds); ++phase) {
            ledger.apply({.package = &package, .kind = kKinds[phase], .type = TaskProgress, .bytes = 500});
            EXPECT_FLOAT_EQ(ledger.overallPercent(), expected + run.shares[phase] * 0.96F / 2);
            ledger.apply({.package = &package, .kind = kKinds[phase], .type = TaskDone});
            expected += run.shares[phase] * 0.96F + 1;
        }
    }
}

TEST_F(Progress, ATaskCountsForItsSizeWhateverItReports)
{
    PackageInfo& eager = addPackage(100, {TaskKind::Download}, L"core");
    PackageInfo& silent = addPackage(300, {TaskKind::Download}, L"core");
    addPackage(400, {TaskKind::Download});

    post(eager, TaskKind::Download, TaskProgress, 80);
    post(eager, TaskKind::Download, TaskProgress, 80);
    post(eager, TaskKind::Download, TaskDone, 100);
    EXPECT_EQ(look().core.value().downloadPercent, 25);
    post(silent, TaskKind::Download, TaskDone);

    const ProgressRecord record = look();
    EXPECT_EQ(record.figures.downloadedBytes, 400U);
    EXPECT_EQ(record.figures.downloadPercent, 50);
    EXPECT_EQ(record.core.value().downloadPercent, 100);
    EXPECT_EQ(record.core.value().installPercent, 0);
    EXPECT_EQ(record.packages.at(L"3").downloadPercent, -1);
    EXPECT_EQ(record.packages.at(L"1").installPercent, -1);
}

TEST_F(Progress, EmptyPackagesAndManyOfThemStayWithinTheScale)
{
    for (int count = 0; count < 150; ++count)
        addPackage(count == 0 ? 1000 : 0, {TaskKind::Download, TaskKind::Install});
    progress.setWeights(WorkflowType::Install, false);

    post(*info.packages[1], TaskKind::Install, TaskProgress);
    EXPECT_EQ(look().packages.at(L"2").installPercent, 0);
    for (const auto& package : info.packages) {
        for (const TaskKind kind : {TaskKind::Download, TaskKind::Install})
            post(*package, kind, TaskDone);
        ASSERT_THAT(look().figures.overallPercent, AllOf(testing::Ge(0), testing::Le(100)));
    }
    EXPECT_EQ(look().packages.at(L"2").installPercent, 100);
    EXPECT_FALSE(look().core);
}

TEST_F(Progress, TheClientHearsOfAPointAtMostOnceASecond)
{
    PackageInfo& package = addPackage(9900, {TaskKind::Download});
    progress.setWeights(WorkflowType::Download, false);

    post(package, TaskKind::Download, TaskProgress, 50);
    post(package, TaskKind::Download, TaskProgress, 150);
    post(package, TaskKind::Download, TaskProgress, 1000);
    progress.postMessage({.type = Tick});
    clock.advance(1s);
    post(package, TaskKind::Download, TaskProgress);
    clock.advance(1s);
    post(package, TaskKind::Download, TaskProgress, 50);
    progress.postMessage({.type = Tick});
    clock.advance(1s);
    post(package, TaskKind::Download, TaskDone);
    look();

    std::vector<std::uint64_t> reported;
    for (const ProgressRecord& record : log.records(FELKO_PROGRESS_RUNNING))
        reported.push_back(record.figures.downloadedBytes);
    EXPECT_THAT(reported, ElementsAre(200, 1200, 1250));
}

TEST_F(Progress, TheRateIsThatOfTheWholeTransfer)
{
    PackageProcessor chains(state, progress);
    const TaskEnvironment environment{state, progress, chains};
    PackageInfo& package = addPackage(1 << 20, {TaskKind::Download});
    QueuedTask queued{{TaskKind::Download, &package}, &package};
    RunningTask task(queued, environment);

    for (int step = 1; step <= 3; ++step) {
        clock.advance(1000s);
        task.reportProgress(step * 102'400);
    }
    EXPECT_NEAR(look().figures.downloadRate, 0.1, 0.005);

    RunningTask(queued, environment).reportProgress(400'000);
    EXPECT_EQ(look().figures.downloadedBytes, 400'000U);
}

TEST_F(Progress, TheFirstInterruptionStandsAndSilencesTheRest)
{
    PackageInfo& package = addPackage(100, {TaskKind::Extract, TaskKind::Install});
    progress.setWeights(WorkflowType::Install, true);

    progress.postMessage({.kind = TaskKind::Extract, .type = TaskFailed, .code = Status::DiskFull, .message = L"a<b"});
    progress.postMessage({.type = Cancelled});
    post(package, TaskKind::Extract, TaskDone);
    post(package, TaskKind::Install, TaskWaiting);
    post(package, TaskKind::Install, TaskDone);

    EXPECT_TRUE(state.isCancelled());
    EXPECT_FALSE(progress.beginCommit());
    EXPECT_FALSE(progress.callsForRollback());
    progress.postResult(progress.interruption());
    postAnalyticsEvent(progress, {});

    EXPECT_EQ(log.waitForEnd().message,
              L"<errorData><Error_Subcode_Details>a&lt;b</Error_Subcode_Details></errorData>");
    EXPECT_EQ(log.records().size(), 1U);
    EXPECT_EQ(log.records()[0].outcome(), "failed 133");
}

TEST_F(Progress, ACancelComesTooLateOnceTheRunCommits)
{
    ASSERT_TRUE(progress.beginCommit());
    progress.postMessage({.type = Cancelled});
    EXPECT_FALSE(state.isCancelled());
}

} // namespace
