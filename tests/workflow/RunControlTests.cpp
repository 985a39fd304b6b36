#include "WorkflowTest.h"

#include "catalogue/request/FelkoProductRequest.h"
#include "support/ObjectMaking.h"

namespace {

constexpr char kBusyProgram[] = R"({"ConflictingProcesses": {"ConflictingProcess": [{"RegularExpression": "busy\\.exe",
    "ProcessDisplayName": "Busy", "headless": "true", "forceKillAllowed": "true", "zervaOwned": "true"}]}})";

/// Runs the program at install, and again as its uninstall.
std::wstring runProgramBothWays(const std::wstring& program)
{
    return replaceAll(runProgram(program), L"</RunProgram>",
                      concat(L"<UninstallCommand><Path>", program, L"</Path></UninstallCommand></RunProgram>"));
}

class RunControl : public WorkflowTest {
protected:
    RunControl()
    {
        product.package(L"Core").file(L"app.txt", "app");
        product.merge(kBusyProgram);
    }

    void startBusyProgram() { busyProcess = busy.start(busy.installAt(temp / L"busy.exe")); }
    bool isBusyProgramRunning() const { return WaitForSingleObject(busyProcess.get(), 0) == WAIT_TIMEOUT; }

    void closeBusyProgram() const
    {
        busy.release();
        WaitForSingleObject(busyProcess.get(), INFINITE);
    }

    Product product;
    test::Recorder busy{{.stay = true}};
    UniqueHandle busyProcess;
};

TEST_F(RunControl, AConflictingProgramHoldsTheRunUntilItIsClosed)
{
    startBusyProgram();
    const Driver request = onMedia(product).installDir(concat(kProducts, L"\\chosen"));
    start(WorkflowType::Install, request);

    const ProgressRecord waiting = progress.waitFor(FELKO_PROGRESS_WAITING);
    EXPECT_EQ(waiting.outcome(), "waiting 131");
    EXPECT_THAT(waiting.message, AllOf(HasSubstr(L"<conflictingProcesses"), HasSubstr(L"Busy")));

    resume();
    progress.waitFor(FELKO_PROGRESS_WAITING);
    EXPECT_TRUE(isBusyProgramRunning());
    EXPECT_TRUE(manager->isRunActive());

    closeBusyProgram();
    resume(Driver(request).installDir(L"C:\\elsewhere").setting(L"Greeting", L"resumed"));
    EXPECT_EQ(finish().outcome(), "completed");
    EXPECT_FALSE(manager->isRunActive());
    EXPECT_TRUE(log.has(L"greeting  ==> resumed"));
    EXPECT_THAT(machine(), Not(Contains(HasSubstr("elsewhere"))));
}

TEST_F(RunControl, AnAnswerFromWithinTheCallbackIsNotLost)
{
    startBusyProgram();
    int waits = 0;
    progress.onRecord([&](const ProgressRecord& record) {
        if (record.state == FELKO_PROGRESS_WAITING)
            ++waits < 5 ? resume() : cancel();
    });

    EXPECT_EQ(install(onMedia(product)), "cancelled 129");
    EXPECT_EQ(waits, 5);
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(RunControl, AProgramThatStartsLaterHoldsThePackage)
{
    const auto hold = server.hold({.path = "/DEMO/1.0/win64/Core.zip"});
    start(WorkflowType::Install, online(product));
    ASSERT_TRUE(hold->awaitArrival());
    startBusyProgram();
    hold->release();

    EXPECT_EQ(progress.waitFor(FELKO_PROGRESS_WAITING).packages.at(L"Core").code, Status::ConflictingProcesses);
    resume();
    progress.waitFor(FELKO_PROGRESS_WAITING);
    cancel();
    EXPECT_EQ(finish().outcome(), "cancelled 129");
    EXPECT_THAT(filesOf(product), IsEmpty());
}

TEST_F(RunControl, AModuleIsAddedWhileTheProductRunsButTheProductIsNotRemoved)
{
    product.package(L"Extra").set(L"Type", L"noncore").file(L"extra.txt");
    product.module(L"extras", L"OnDemand", {L"Extra"});
    ASSERT_EQ(install(online(product).setting(L"installType", L"coreOnly")), "completed");
    startBusyProgram();

    EXPECT_EQ(install(online(product).setting(L"installType", L"onDemand").module(L"extras")), "completed");
    EXPECT_TRUE(filesOf(product).contains(L"extra.txt"));

    start(WorkflowType::Uninstall, Driver(product).setting(L"installType", L"onDemand"));
    EXPECT_EQ(progress.waitFor(FELKO_PROGRESS_WAITING).outcome(), "waiting 131");
    closeBusyProgram();
    resume();
    EXPECT_EQ(finish().outcome(), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(RunControl, ACancelBeforeTheTasksStartKeepsThemFromStarting)
{
    product.package(L"Core").commands(setValue(L"Home", L"here"));
    ASSERT_EQ(install(onMedia(product)), "completed");
    deleteValues();
    const test::Recorder hook({.stay = true});
    hook.installAt(test::makerCommonFolder() + L"\\Zerva Desktop Common\\Runtime\\customhook\\RuntimeCustomHook.exe");

    start(WorkflowType::Repair, Driver(product));
    hook.waitForCalls(1);
    cancel();
    resume();
    hook.release();

    EXPECT_EQ(finish().outcome(), "cancelled 129");
    EXPECT_EQ(valueOf(L"Home"), std::nullopt);
}

TEST_F(RunControl, ACancelDoesNotWaitForASilentServer)
{
    for (const char* file : {"Application.json", "Core.xml", "Core.zip"}) {
        SCOPED_TRACE(file);
        server.clearRules();
        const auto hold = server.hold({.method = "GET", .path = std::string("/DEMO/1.0/win64/") + file});
        start(WorkflowType::Install, online(product).overlappedExtraction());
        ASSERT_TRUE(hold->awaitArrival());
        cancel();

        EXPECT_EQ(finish().outcome(), "cancelled 129");
        EXPECT_THAT(workFiles(), IsEmpty());
    }
}

TEST_F(RunControl, ACancelEndsARequirementScriptThatNeverReturns)
{
    newSession(ClientMode::Deployment);
    product.set(L"SystemRequirement.CheckCompatibility.Content", L"function checkCompatibility() { while (true) {} }");
    start(WorkflowType::Install, onMedia(product));
    ASSERT_TRUE(test::eventually([&] { return log.has(L"Client Info Json String"); }));
    cancel();

    EXPECT_EQ(finish().outcome(), "cancelled 129");
    EXPECT_EQ(recordedProducts(), std::vector<std::string>{});
}

TEST_F(RunControl, ACancelEndsTheRunWhileAProbeOfTheMachineNeverAnswers)
{
    test::ObjectMaking making;
    making.holdDiagnostics();
    newSession(ClientMode::Deployment);
    product.set(L"SystemRequirement.CheckCompatibility.Content", L"function checkCompatibility() { return '{}'; }");
    start(WorkflowType::Install, onMedia(product));
    ASSERT_TRUE(making.diagnosticsAsked());
    cancel();

    EXPECT_EQ(finish().outcome(), "cancelled 129");
    EXPECT_FALSE(log.has(L"Client Info Json String"));
    EXPECT_EQ(recordedProducts(), std::vector<std::string>{});
}

TEST_F(RunControl, ACancelInAnswerToAReportWinsHoweverSlowTheClient)
{
    progress.onRecord([&](const ProgressRecord& record) {
        if (!record.isFinal() && test::eventually([&] { return log.has(L"All 3 tasks completed."); }))
            cancel();
    });

    EXPECT_EQ(install(onMedia(product)), "cancelled 129");
    EXPECT_THAT(recordedProducts(), IsEmpty());

    progress.onRecord({});
    EXPECT_EQ(install(onMedia(product)), "failed 130");
    EXPECT_THAT(recordedProducts(), ElementsAre("DEMO|1.0"));
}

TEST_F(RunControl, ACancelledUninstallLeavesOnRecordOnlyWhatIsOnDisk)
{
    test::Recorder program;
    product.package(L"Extra").file(L"extra.txt").commands(runProgramBothWays(program.path()));
    ASSERT_EQ(install(onMedia(product)), "completed");
    program.behave({.stay = true});

    // The package last installed goes first.
    start(WorkflowType::Uninstall, Driver(product));
    program.waitForCalls(2);
    cancel();
    program.release();

    EXPECT_EQ(finish().outcome(), "cancelled 129");
    EXPECT_EQ(filesOf(product), (FileTree{{L"app.txt", "app"}}));
    EXPECT_THAT(recordedPackages(), ElementsAre("DEMO|1.0|Core|1.0"));
    EXPECT_THAT(machine(), Not(Contains(HasSubstr("Extra"))));
    EXPECT_TRUE(isListedAsProgram("DEMO_1_0"));
    EXPECT_EQ(repair(product), "completed");
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(RunControl, ARetriedUninstallReachesTheDependenciesThatACancelledOneHadSelected)
{
    test::Recorder program;
    Product demo;
    demo.package(L"Core").file(L"app.txt", "app").commands(runProgramBothWays(program.path()));
    Product library(L"LIB");
    library.package(L"Library").file(L"library.dll");
    library.merge(kBusyProgram);
    ASSERT_EQ(install(onMedia(demo).dependency(onMedia(library))), "completed");
    program.behave({.stay = true});

    // The dependency goes last, and the cancel comes while it waits for its program: the product is gone by then.
    start(WorkflowType::Uninstall, Driver(demo));
    program.waitForCalls(2);
    startBusyProgram();
    program.release();
    progress.waitFor(FELKO_PROGRESS_WAITING);
    cancel();
    EXPECT_EQ(finish().outcome(), "cancelled 129");
    EXPECT_THAT(recordedProducts(), ElementsAre("LIB|1.0"));

    closeBusyProgram();
    EXPECT_EQ(uninstall(demo), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(RunControl, AProductThatAnUninstallLeftWithoutPackagesIsNotInstalled)
{
    // Cancelled once all of its packages were gone.
    product.package(L"Extra").file(L"extra.txt");
    ASSERT_EQ(install(onMedia(product)), "completed");
    progress.onRecord([&](const ProgressRecord& record) {
        if (!record.isFinal() && test::eventually([&] { return log.has(L"All 2 tasks completed."); }))
            cancel();
    });
    EXPECT_EQ(uninstall(product), "cancelled 129");
    EXPECT_THAT(machine(), IsEmpty());
    progress.onRecord({});
    EXPECT_EQ(uninstall(product), "failed 101");

    // Ended between the last package and the product, as when the client is killed.
    ASSERT_EQ(install(onMedia(product)), "completed");
    test::RawDatabase()("DELETE FROM package_installation_info; DELETE FROM package_installation_meta_info");
    for (const std::wstring& path : {folderOf(product), test::makerCommonFolder() + L"\\Installers"})
        test::removeTree(path);
    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(RunControl, ACancelOutsideARunReachesNobody)
{
    cancel();
    ASSERT_EQ(install(onMedia(product)), "completed");
    cancel();
    manager->controlProgress(ControlRequest{5}, {});
    EXPECT_TRUE(progress.endedOnce());
    EXPECT_EQ(uninstall(product), "completed");
}

TEST_F(RunControl, TheCallbackCannotWaitForItself)
{
    Status restart{};
    bool wasProgressThread = false;
    progress.onRecord([&](const ProgressRecord&) {
        wasProgressThread = manager->isProgressThread();
        manager->waitForRun();
        restart = test::statusOf([&] { manager->start(WorkflowType::Repair, {}, test::ProgressLog::callback()); });
    });

    EXPECT_EQ(install(onMedia(product)), "completed");
    EXPECT_TRUE(wasProgressThread);
    EXPECT_FALSE(manager->isProgressThread());
    EXPECT_EQ(restart, Status::BadRequest);

    EXPECT_EQ(test::statusOf([&] { start(WorkflowType::AddModules, Driver(product)); }), Status::BadRequest);
    EXPECT_FALSE(manager->isRunActive());
}

TEST_F(RunControl, ACallbackThatThrowsFailsTheRunInsteadOfLeavingItWaiting)
{
    startBusyProgram();
    progress.onRecord([](const ProgressRecord&) { throw std::runtime_error("the client's own"); });

    EXPECT_EQ(install(onMedia(product)), "failed 101");
}

} // namespace
