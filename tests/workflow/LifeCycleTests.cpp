#include "WorkflowTest.h"

#include "catalogue/request/FelkoProductRequest.h"
#include "db/FelkoDBHelper.h"
#include "platform/product/ArpEntry.h"

#include <filesystem>

namespace {

class LifeCycle : public WorkflowTest {
protected:
    LifeCycle()
    {
        first.package(L"Core")
            .file(L"bin/app.exe", "one")
            .file(L"old.txt", "old")
            .commands(setValue(L"Home", L"[INSTALLDIR]\\bin"));
        first.package(L"Kept").file(L"kept/data.txt", "kept");
        first.package(L"Dropped").file(L"dropped.txt", "dropped");

        second.package(L"Core").file(L"bin/app.exe", "two").commands(setValue(L"Version", L"2"));
        second.package(L"Kept").set(L"PackageVersion", L"1.0").file(L"kept/data.txt", "never unpacked");
        second.package(L"Added").file(L"added.txt", "added");
    }

    void liveWholeLife(const Driver& firstRequest, WorkflowType updateType, const Driver& secondRequest)
    {
        ASSERT_EQ(install(firstRequest), "completed");
        EXPECT_EQ(filesOf(first), (FileTree{{L"bin\\app.exe", "one"},
                                            {L"dropped.txt", "dropped"},
                                            {L"kept\\data.txt", "kept"},
                                            {L"old.txt", "old"}}));
        EXPECT_EQ(valueOf(L"Home"), folderOf(first) + L"\\bin");
        EXPECT_THAT(recordedProducts(), ElementsAre("DEMO|1.0"));
        EXPECT_THAT(machine(), Contains("registry DEMO_1_0"));
        EXPECT_THAT(workFiles(), IsEmpty());

        const auto installed = machine();
        deleteValues();
        ASSERT_EQ(repair(first), "completed");
        EXPECT_EQ(machine(), installed);

        ASSERT_EQ(run(updateType, secondRequest).outcome(), "completed");
        EXPECT_EQ(filesOf(second),
                  (FileTree{{L"added.txt", "added"}, {L"bin\\app.exe", "two"}, {L"kept\\data.txt", "kept"}}));
        EXPECT_EQ(valueOf(L"Home"), std::nullopt);
        EXPECT_THAT(recordedProducts(), ElementsAre("DEMO|2.0"));
        EXPECT_THAT(recordedPackages(), ElementsAre("DEMO|2.0|Added|2.0", "DEMO|2.0|Core|2.0", "DEMO|2.0|Kept|1.0"));

        ASSERT_EQ(uninstall(second), "completed");
        EXPECT_THAT(machine(), IsEmpty());
        EXPECT_FALSE(test::exists(folderOf(second)));
        EXPECT_THAT(workFiles(), IsEmpty());
        EXPECT_FALSE(test::exists(L"C:\\zervaTemp"));
    }

    Product first{L"DEMO", L"1.0"};
    Product second{L"DEMO", L"2.0"};
};

TEST_F(LifeCycle, FromMedia)
{
    liveWholeLife(onMedia(first), WorkflowType::Update, onMedia(second));
    EXPECT_TRUE(test::exists(temp / L"media1\\Core.zip"));
}

TEST_F(LifeCycle, Online)
{
    liveWholeLife(online(first), WorkflowType::Install, online(second));
    EXPECT_THAT(server.requests({.path = "/DEMO/2.0/win64/Kept.zip"}), IsEmpty());
}

TEST_F(LifeCycle, OnlineWhileUnpacking)
{
    first.compression(test::Compression::Lzma2);
    liveWholeLife(online(first).fastDownload().overlappedExtraction(), WorkflowType::Install,
                  online(second).overlappedExtraction().rollback());
    EXPECT_TRUE(log.has(L"already extracted at path"));
    EXPECT_FALSE(log.has(L"Extract info"));
}

TEST_F(LifeCycle, ANewBuildOfTheSameVersionKeepsTheManifestOfAnUnchangedPackage)
{
    second.set(L"TirskVersion", L"1.0").set(L"ProductVersion", L"1.0.1").package(L"Core").set(L"PackageVersion", L"2");
    ASSERT_EQ(install(onMedia(first)), "completed");
    ASSERT_EQ(update(onMedia(second)), "completed");
    EXPECT_EQ(filesOf(second).at(L"bin\\app.exe"), "two");

    ASSERT_EQ(uninstall(second), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(LifeCycle, AnUpdateMadeAgainLeavesNothingOfTheKeptPackageBehind)
{
    // As the client does when it cannot tell whether a run that it lost had ended.
    ASSERT_EQ(install(onMedia(first)), "completed");
    ASSERT_EQ(update(onMedia(second)), "completed");
    ASSERT_EQ(update(onMedia(second)), "completed");
    EXPECT_THAT(recordedPackages(), ElementsAre("DEMO|2.0|Added|2.0", "DEMO|2.0|Core|2.0", "DEMO|2.0|Kept|1.0"));

    ASSERT_EQ(uninstall(second), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(LifeCycle, TheFinalRecordDescribesTheRunAndTheClientGetsItsDirectoryBack)
{
    first.package(L"Dropped").set(L"Type", L"noncore");
    first.module(L"extras", L"Deferred", {L"Dropped"});
    const auto directory = std::filesystem::current_path();
    std::filesystem::path directoryAtEnd;
    progress.onRecord([&](const ProgressRecord&) { directoryAtEnd = std::filesystem::current_path(); });

    const ProgressRecord end = run(WorkflowType::Install, online(first));

    EXPECT_EQ(directoryAtEnd, directory);
    EXPECT_EQ(end.sessionId, L"{session}");
    EXPECT_EQ(end.figures.overallPercent, 100);
    std::uint64_t archiveBytes = 0;
    for (const auto& [name, package] : end.packages) {
        archiveBytes += test::readFile(temp / concat(L"site\\DEMO\\1.0\\win64\\", name, L".zip")).size();
        EXPECT_EQ(package.downloadPercent + package.extractPercent + package.installPercent, 300);
    }
    EXPECT_EQ(end.packages.size(), 3U);
    EXPECT_EQ(end.figures.downloadedBytes, archiveBytes);
    EXPECT_FLOAT_EQ(end.modules.at(L"extras").weightedPercent, 100);
    EXPECT_FLOAT_EQ(end.core.value().weightedPercent, 100);
}

TEST_F(LifeCycle, WhatIsInstalledAlreadyIsNothingToProcess)
{
    ASSERT_EQ(install(online(first)), "completed");
    const auto installed = machine();

    EXPECT_EQ(install(online(first)), "failed 130");
    EXPECT_EQ(machine(), installed);
}

TEST_F(LifeCycle, AnUninstallMayNameOnlyTheBaseVersion)
{
    const Driver byBase = Driver(second).field(L"TirskVersion", L"").field(L"BaseVersion", L"1.0");
    EXPECT_EQ(run(WorkflowType::Uninstall, byBase).outcome(), "failed 135");

    ASSERT_EQ(install(onMedia(second)), "completed");
    EXPECT_EQ(run(WorkflowType::Uninstall, byBase).outcome(), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(LifeCycle, AnEntryInTheListOfProgramsThatOutlivedItsRecordsGoesWithTheNextRun)
{
    // As a run that ended between recording a build and taking the one before off the list leaves it.
    const auto leaveEntryOfUnrecordedBuild = [] {
        ASSERT_TRUE(writeArpEntry(L"DEMO_0_9", {.sapCode = L"DEMO", .requestedVersion = L"0.9", .platform = L"win64"}));
    };
    const std::wstring othersKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DEMO_3_0";
    const std::wstring othersCommand = L"\"C:\\Other\\Uninstaller.exe\" --uninstall=1 --sapCode=DEMO "
                                       L"--productVersion=3.0 --productPlatform=win64";
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, othersKey.c_str(), L"UninstallString", REG_SZ, othersCommand.c_str(),
                    static_cast<DWORD>((othersCommand.size() + 1) * sizeof(wchar_t)));
    const auto listed = [] {
        std::vector<std::string> entries;
        for (const std::string& line : machine()) {
            if (line.starts_with("registry DEMO_"))
                entries.push_back(line);
        }
        return entries;
    };

    // A build with a record of its own keeps its entry, whatever status the record holds.
    ASSERT_TRUE(writeArpEntry(L"DEMO_0_8", {.sapCode = L"DEMO", .requestedVersion = L"0.8", .platform = L"win64"}));
    FelkoDBHelper(LumOpenMode::Write).commit();
    test::RawDatabase()("INSERT INTO product_installation_info VALUES ('DEMO', '0.8', '64Bit', '7')");

    leaveEntryOfUnrecordedBuild();
    ASSERT_EQ(install(onMedia(first)), "completed");
    EXPECT_THAT(listed(), ElementsAre("registry DEMO_0_8", "registry DEMO_1_0", "registry DEMO_3_0"));

    leaveEntryOfUnrecordedBuild();
    ASSERT_EQ(update(onMedia(second)), "completed");
    EXPECT_THAT(listed(), ElementsAre("registry DEMO_0_8", "registry DEMO_2_0", "registry DEMO_3_0"));

    leaveEntryOfUnrecordedBuild();
    ASSERT_EQ(uninstall(second), "completed");
    EXPECT_THAT(listed(), ElementsAre("registry DEMO_0_8", "registry DEMO_3_0"));
}

TEST_F(LifeCycle, WhatAnUpdateKilledRightAfterItsRecordsLeftUndoneIsDoneByTheNextRun)
{
    ASSERT_EQ(install(onMedia(first)), "completed");
    const test::Recorder program({.stay = true});
    second.package(L"Added").commands(runProgram(program.path()));
    const std::wstring notes = test::makerCommonFolder() + L"\\Installers\\runNotes";
    const std::wstring supersededManifest =
        test::makerCommonFolder() + L"\\Installers\\uninstallXml\\DEMO_1_0_Core_1.0.lumx";

    start(WorkflowType::Update, onMedia(second).rollback());
    program.waitForCalls(1);
    const FileTree note = treeOf(notes);
    program.release();
    ASSERT_EQ(finish().outcome(), "completed");
    const std::vector<std::string> updated = machine();

    // What a kill between storing the records and the steps after it leaves.
    for (const auto& [name, content] : note)
        test::writeFile(notes + L"\\" + name, content);
    test::writeFile(supersededManifest, "<Package/>");
    ASSERT_TRUE(deleteArpEntry(L"DEMO_2_0"));
    ASSERT_TRUE(writeArpEntry(L"DEMO_1_0", {.sapCode = L"DEMO", .requestedVersion = L"1.0", .platform = L"win64"}));

    EXPECT_EQ(repair(second), "completed");
    EXPECT_EQ(machine(), updated);
}

TEST_F(LifeCycle, ASecondStartWaitsForTheFirstRunAndItsRecord)
{
    const Driver request = onMedia(first);
    start(WorkflowType::Install, request);
    manager->start(WorkflowType::Uninstall, FelkoProductRequest::parseDriverXml(Driver(first).xml()),
                   test::ProgressLog::callback());
    manager.reset();

    EXPECT_EQ(progress.waitForEnd().packages.at(L"Core").installPercent, 100);
    EXPECT_EQ(progress.waitForEnd().packages.at(L"Core").installPercent, -1);
    EXPECT_EQ(progress.records(FELKO_PROGRESS_COMPLETED).size(), 2U);
    EXPECT_THAT(machine(), IsEmpty());
    newSession();
}

TEST_F(LifeCycle, ADeferredInstallIsOnRecordOnceItsCoreIsIn)
{
    first.package(L"Dropped").set(L"Type", L"noncore");
    first.module(L"extras", L"Deferred", {L"Dropped"});
    const auto hold = server.hold({.path = "/DEMO/1.0/win64/Dropped.zip"});

    start(WorkflowType::Install, online(first).setting(L"installType", L"deferred"));
    ASSERT_TRUE(test::eventually([] { return isListedAsProgram("DEMO_1_0"); }));
    EXPECT_THAT(recordedProducts(), ElementsAre("DEMO|1.0"));
    EXPECT_FALSE(filesOf(first).contains(L"dropped.txt"));
    hold->release();

    const ProgressRecord end = finish();
    EXPECT_EQ(end.outcome(), "completed");
    EXPECT_TRUE(end.figures.coreMilestone);
    EXPECT_TRUE(filesOf(first).contains(L"dropped.txt"));
}

TEST_F(LifeCycle, NoSecretReachesTheLog)
{
    Driver request = online(first).fastDownload().feature(L"s3cret-feature");
    for (const wchar_t* name : {L"ProxyUserName", L"ProxyPassword", L"userAuthenticationToken", L"x-api-key"})
        request.setting(name, L"s3cret");

    ASSERT_EQ(install(request), "completed");
    ASSERT_EQ(run(WorkflowType::Uninstall, request).outcome(), "completed");

    EXPECT_TRUE(log.has(L"Property Key-Value stagingfolder  ==> "));
    EXPECT_EQ(log.find(L"s3cret").value_or(test::LogLine{}).text, L"");
    EXPECT_EQ(server.requests({.path = "/DEMO/1.0/win64/Core.zip"}).at(0).header("x-api-key"), "s3cret");
}

TEST_F(LifeCycle, TheRuntimeHookRunsBeforeAnInstallAndDecidesNothing)
{
    const test::Recorder hook({.exitCode = 5});
    hook.installAt(test::makerCommonFolder() + L"\\Zerva Desktop Common\\Runtime\\customhook\\RuntimeCustomHook.exe");
    second.merge(R"({"SystemRequirement": {"MicrosoftVcRuntimeList": {"win64": "VC14,VC14.1", "winarm64": "VC14"}}})");

    ASSERT_EQ(install(onMedia(first)), "completed");
    ASSERT_EQ(update(onMedia(second)), "completed");
    ASSERT_EQ(uninstall(second), "completed");
    ASSERT_EQ(install(onMedia(first).setting(L"SkipThirdParty", L"true")), "completed");

    const auto calls = hook.calls();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].arguments.size(), 10U);
    EXPECT_EQ(calls[0].arguments.front(), L"--VC10_win32=1");
    EXPECT_THAT(calls[1].arguments, ElementsAre(L"--VC14_win64=1", L"--VC14.1_win64=1"));
}

TEST_F(LifeCycle, ACheckForUpdatesIsAnsweredUntilTheNextRun)
{
    ASSERT_EQ(install(onMedia(first)), "completed");
    server.serve("/catalogue", "<channels><channel name='vym'><products><product><sapCode>DEMO</sapCode>"
                               "<tirskVersion>2.0</tirskVersion><baseVersion>1.0</baseVersion><platforms>"
                               "<platform id='win64'><buildVersion>2.0</buildVersion></platform></platforms>"
                               "</product></products></channel></channels>");
    const Driver check = Driver(first)
                             .field(L"BaseVersion", L"1.0")
                             .setting(L"dqxProductURL", server.url("/catalogue"))
                             .setting(L"UpdateDescriptionServiceUrl", server.url("/description"));
    const auto ask = [&] { return manager->getAvailableUpdates(FelkoProductRequest::parseDriverXml(check.xml())); };
    EXPECT_EQ(test::statusOf(ask), Status::NoUpdateCheck);

    std::wstring withinCallback;
    progress.onRecord([&](const ProgressRecord& record) { withinCallback = record.isFinal() ? ask() : L""; });
    ASSERT_EQ(run(WorkflowType::CheckForUpdate, check).outcome(), "completed");
    progress.onRecord({});
    EXPECT_THAT(withinCallback, HasSubstr(L"<TirskVersion>2.0</TirskVersion>"));
    EXPECT_EQ(ask(), withinCallback);
    EXPECT_TRUE(progress.endedOnce());

    ASSERT_EQ(repair(first), "completed");
    EXPECT_EQ(test::statusOf(ask), Status::NoUpdateCheck);
}

} // namespace
