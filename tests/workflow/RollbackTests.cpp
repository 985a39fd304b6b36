#include "WorkflowTest.h"

#include "core/FileIO.h"

#include <filesystem>

namespace {

constexpr wchar_t kStartEvent[] =
    L"<eventAttributes><vyd.jv.rollback_event>start</vyd.jv.rollback_event></eventAttributes>";

/// An update that replaces "Core", keeps "Kept", drops "Dropped" and adds "Added".
class Rollback : public WorkflowTest {
protected:
    Rollback()
    {
        first.package(L"Core").file(L"bin/app.exe", "one").file(L"old.txt", "old").commands(setValue(L"Old", L"1"));
        first.package(L"Kept")
            .set(L"IsShared", L"true")
            .file(L"kept/data.txt", "kept")
            .commands(setValue(L"Kept", L"1"));
        first.package(L"Dropped").file(L"dropped.txt", "dropped");

        second.package(L"Core").file(L"bin/app.exe", "two").file(L"new.txt", "new").commands(setValue(L"New", L"2"));
        second.package(L"Kept").set(L"IsShared", L"true").set(L"PackageVersion", L"1.0");
        second.package(L"Added").file(L"added/file.txt", "added");
    }

    /// It replaces "Dropped", so it has its turn only after all the others.
    test::Package& lastPackage() { return second.package(L"Dropped").file(L"dropped.txt", "changed"); }

    void installFirst(const Driver& request)
    {
        ASSERT_EQ(install(request), "completed");
        before = machine();
    }

    void expectWholeRollback()
    {
        EXPECT_EQ(machine(), before);
        EXPECT_THAT(progress.events(),
                    ElementsAre(kStartEvent, HasSubstr(L">end</vyd.jv.rollback_event><vyd.jv.total_")));

        EXPECT_EQ(uninstall(first), "completed");
        EXPECT_THAT(machine(), IsEmpty());
        EXPECT_THAT(workFiles(), IsEmpty());
    }

    Product first{L"DEMO", L"1.0"};
    Product second{L"DEMO", L"2.0"};
    std::vector<std::string> before;
};

TEST_F(Rollback, AFailedUpdateLeavesTheOldBuildWhole)
{
    installFirst(onMedia(first));
    lastPackage().commands(failingCommand());

    const ProgressRecord end = run(WorkflowType::Update, onMedia(second).rollback());

    EXPECT_EQ(end.outcome(), "failed 183");
    EXPECT_THAT(end.message, HasSubstr(L"<ErrorProductVersion>2.0</ErrorProductVersion></errorData>"));
    EXPECT_TRUE(log.has(L"Completed 'ROLLBACK' task for Package (Name: Kept"));
    expectWholeRollback();
}

TEST_F(Rollback, NoOtherUserCanSteerWhereTheFilesAreUnpackedAndBackedUp)
{
    // Any user may put a link at the root of a drive. Wine cannot make a junction, but shows a link of its host as one.
    const std::wstring witness = test::makeFolder(temp / L"witness");
    const std::wstring witnessSecurity = test::securityOf(witness);
    const DWORD witnessAttributes = GetFileAttributesW(witness.c_str());
    test::makeFolderLink(L"C:\\zervaTemp", witness);
    const UniqueResource<HANDLE, FindCloseChangeNotification> changes(FindFirstChangeNotificationW(
        witness.c_str(), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME));
    ASSERT_TRUE(changes);

    installFirst(onMedia(first));
    lastPackage().commands(failingCommand());
    EXPECT_EQ(update(onMedia(second).rollback()), "failed 183");
    expectWholeRollback();

    EXPECT_EQ(WaitForSingleObject(changes.get(), 0), DWORD{WAIT_TIMEOUT}) << "something was made in the witness";
    EXPECT_TRUE(std::filesystem::is_empty(witness));
    EXPECT_EQ(test::securityOf(witness), witnessSecurity);
    EXPECT_EQ(GetFileAttributesW(witness.c_str()), witnessAttributes);
    test::removeFolderLink(L"C:\\zervaTemp");
}

TEST_F(Rollback, SoDoesAFailedBuildOfTheSameVersion)
{
    installFirst(onMedia(first));
    second.set(L"TirskVersion", L"1.0").set(L"ProductVersion", L"1.0.1").package(L"Core").set(L"PackageVersion", L"2");
    lastPackage().set(L"PackageVersion", L"2").commands(failingCommand());

    EXPECT_EQ(update(onMedia(second).rollback()), "failed 183");
    expectWholeRollback();
}

TEST_F(Rollback, ADependencyThatTheUpdateRemovedComesBack)
{
    Product library(L"LIB");
    library.package(L"Library").file(L"library.dll", "library").file(L"more.dll").commands(setValue(L"Library", L"1"));
    installFirst(onMedia(first).dependency(onMedia(library)));
    lastPackage().commands(failingCommand());

    EXPECT_EQ(update(onMedia(second).rollback()), "failed 183");
    EXPECT_TRUE(log.has(L"Completed 'UN-INSTALL' task for Package (Name: Library"));
    expectWholeRollback();
}

TEST_F(Rollback, ADependencyThatTheUpdateBringsGoesAgain)
{
    Product library(L"LIB");
    library.package(L"Library").file(L"library.dll", "library").commands(setValue(L"Library", L"1"));
    installFirst(onMedia(first));
    lastPackage().commands(failingCommand());

    EXPECT_EQ(update(onMedia(second).dependency(onMedia(library)).rollback()), "failed 183");
    EXPECT_TRUE(log.has(L"Completed 'ROLLBACK' task for Package (Name: Library"));
    EXPECT_FALSE(isListedAsProgram("LIB_1_0"));
    expectWholeRollback();
}

TEST_F(Rollback, SoIsAnUpdateWhoseRecordsCannotBeStored)
{
    Product library(L"LIB");
    library.package(L"Library").file(L"library.dll", "library");
    lastPackage();

    // Each refuses one of the writes that record the builds of the run together.
    const struct {
        std::string refusal;
        bool bringsLibrary; ///< Or else it removes the library that the first build needed.
    } cases[] = {
        {"INSERT ON product_installation_info WHEN NEW.SAPCode = 'DEMO' AND NEW.ProductVersion = '2.0'", true},
        {"INSERT ON product_installation_info WHEN NEW.SAPCode = 'LIB'", true},
        {"INSERT ON product_reference_info WHEN NEW.ReferencingSAPCode = 'DEMO'", true},
        {"DELETE ON package_installation_info WHEN OLD.PackageName = 'Dropped' AND OLD.ProductVersion = '1.0'", true},
        {"INSERT ON product_installation_info WHEN NEW.SAPCode = 'DEMO' AND NEW.ProductVersion = '2.0'", false},
        {"INSERT ON package_installation_info WHEN NEW.PackageName = 'Kept' AND NEW.ProductVersion = '2.0'", true},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.refusal);
        wipeMachine();
        installFirst(refused.bringsLibrary ? onMedia(first) : onMedia(first).dependency(onMedia(library)));
        test::RawDatabase()("CREATE TRIGGER refuse BEFORE " + refused.refusal +
                            " BEGIN SELECT RAISE(ABORT, 'no'); END");

        const Driver update = onMedia(second).rollback();
        EXPECT_EQ(this->update(refused.bringsLibrary ? Driver(update).dependency(onMedia(library)) : update),
                  "failed 105");
        test::RawDatabase()("DROP TRIGGER refuse");
        expectWholeRollback();
    }
}

TEST_F(Rollback, AKeptPackageIsOnTheRecordOfOneBuildWhenItCannotReturnToTheOther)
{
    installFirst(onMedia(first));
    lastPackage().commands(failingCommand());
    // As a run that ends once the rollback has taken the package off the new build's record.
    test::RawDatabase()("CREATE TRIGGER refuse BEFORE INSERT ON package_installation_info WHEN NEW.PackageName = "
                        "'Kept' AND NEW.ProductVersion = '1.0' BEGIN SELECT RAISE(ABORT, 'no'); END");

    const ProgressRecord end = run(WorkflowType::Update, onMedia(second).rollback());
    test::RawDatabase()("DROP TRIGGER refuse");

    EXPECT_EQ(end.outcome(), "failed 183");
    EXPECT_THAT(end.message, HasSubstr(L"<RollbackError>Rollback failed for DEMO: its records could not be restored"));
    EXPECT_THAT(recordedPackages(), Contains("DEMO|2.0|Kept|1.0"));
    EXPECT_EQ(uninstall(first), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

TEST_F(Rollback, WithoutItADependencyThatAFailedUpdateRemovedGoesWhole)
{
    Product library(L"LIB");
    library.package(L"Library").file(L"library.dll", "library");
    installFirst(onMedia(first).dependency(onMedia(library)));
    lastPackage().commands(failingCommand());

    EXPECT_EQ(update(onMedia(second)), "failed 183");
    EXPECT_THAT(filesOf(library), IsEmpty());
    EXPECT_THAT(recordedPackages(), Not(Contains(HasSubstr("LIB"))));
    EXPECT_THAT(recordedProducts(), Not(Contains(HasSubstr("LIB"))));
    EXPECT_FALSE(isListedAsProgram("LIB_1_0"));
}

TEST_F(Rollback, ACancelMidwayIsRolledBackAndASecondOneIgnored)
{
    const test::Recorder installer({.stay = true});
    test::Recorder repairer;
    first.package(L"Core").commands(runProgram(repairer.path()));
    installFirst(onMedia(first));
    repairer.behave({.stay = true});
    second.package(L"Core").commands(runProgram(installer.path()));

    start(WorkflowType::Update, onMedia(second).rollback());
    installer.waitForCalls(1);
    cancel();
    installer.release();
    repairer.waitForCalls(2);
    cancel();
    repairer.release();

    EXPECT_EQ(finish().outcome(), "cancelled 129");
    EXPECT_TRUE(log.has(L"Rollback has started, cancellation cannot be done."));
    expectWholeRollback();
}

TEST_F(Rollback, AKilledUpdateIsRolledBackByTheNextRunWhateverThatIs)
{
    Product library(L"LIB");
    library.package(L"Library").file(L"library.dll", "library").commands(setValue(L"Library", L"1"));
    installFirst(onMedia(first));

    // Killed while the last package runs its program: every other one is in, the old "Dropped" is gone.
    for (const WorkflowType next : {WorkflowType::Repair, WorkflowType::Uninstall}) {
        SCOPED_TRACE(toUnderlying(next));
        const test::Recorder installer({.stay = true});
        Product killed = second;
        killed.package(L"Dropped")
            .file(L"dropped.txt", "changed")
            .commands(setValue(L"Late", L"1") + runProgram(installer.path()));
        killClient(L"update", onMedia(killed).dependency(onMedia(library)).rollback(), installer);
        installer.release();

        EXPECT_EQ(run(next, Driver(first)).outcome(), "completed");
        EXPECT_THAT(machine(),
                    testing::ContainerEq(next == WorkflowType::Repair ? before : std::vector<std::string>()));
        EXPECT_THAT(progress.events(), IsEmpty()) << "the rollback of another run is not this run's";
    }
    EXPECT_THAT(workFiles(), IsEmpty());
}

TEST_F(Rollback, WithoutItAKilledUpdateLeavesWhatItPlacedToAnUninstall)
{
    Product library(L"LIB");
    library.package(L"Library").file(L"library.dll", "library").commands(setValue(L"Library", L"1"));

    for (const bool isFinishedAfterwards : {false, true}) {
        SCOPED_TRACE(isFinishedAfterwards);
        installFirst(onMedia(first));
        const test::Recorder installer({.stay = true});
        Product finished = second;
        finished.package(L"Dropped").file(L"dropped.txt", "changed").commands(setValue(L"Late", L"1"));
        Product killed = finished;
        killed.package(L"Dropped").commands(runProgram(installer.path()));
        killClient(L"update", onMedia(killed).dependency(onMedia(library)), installer);
        installer.release();

        if (isFinishedAfterwards) {
            ASSERT_EQ(update(onMedia(finished).dependency(onMedia(library))), "completed");
            EXPECT_EQ(valueOf(L"Late"), L"1");
            EXPECT_EQ(uninstall(second), "completed");
        } else {
            uninstallWhatAUserCan(second);
        }
        EXPECT_THAT(machine(), IsEmpty());
        EXPECT_THAT(workFiles(), IsEmpty());
    }
}

TEST_F(Rollback, ADependencysRowsGoWithTheRestOfItEvenAfterTheDatabaseRefusedThem)
{
    Product library(L"LIB");
    library.package(L"Library").file(L"library.dll", "library");
    installFirst(onMedia(first));
    lastPackage().commands(failingCommand());
    test::RawDatabase()("CREATE TRIGGER refuse BEFORE DELETE ON package_installation_info WHEN OLD.SAPCode = 'LIB' "
                        "BEGIN SELECT RAISE(ABORT, 'no'); END");

    const ProgressRecord end = run(WorkflowType::Update, onMedia(second).dependency(onMedia(library)).rollback());
    EXPECT_EQ(end.outcome(), "failed 183");
    EXPECT_THAT(end.message, HasSubstr(L"Rollback failed for LIB"));

    // The next run finishes the rollback, as it would after a kill there.
    test::RawDatabase()("DROP TRIGGER refuse");
    EXPECT_EQ(repair(first), "completed");
    EXPECT_EQ(machine(), before);
}

TEST_F(Rollback, ABuildWithNothingToRepairIsBroughtBackToo)
{
    Product empty{L"DEMO", L"1.0"};
    empty.package(L"Core").set(L"Condition", L"[OSArchitecture]==arm64").file(L"app.exe");
    ASSERT_EQ(install(onMedia(empty)), "failed 130");
    ASSERT_THAT(recordedProducts(), ElementsAre("DEMO|1.0"));
    before = machine();
    lastPackage().commands(failingCommand());

    EXPECT_EQ(update(onMedia(second).rollback()), "failed 183");
    EXPECT_EQ(machine(), before);
    EXPECT_THAT(progress.events(), ElementsAre(kStartEvent, HasSubstr(L">end</vyd.jv.rollback_event>")));
}

TEST_F(Rollback, UntilAllIsUnpackedThereIsNothingToUndo)
{
    installFirst(onMedia(first));
    lastPackage();
    const auto hold = server.hold({.path = "/DEMO/2.0/win64/Dropped.zip"});

    start(WorkflowType::Install, online(second).rollback());
    ASSERT_TRUE(hold->awaitArrival());
    ASSERT_TRUE(test::eventually([&] { return log.has(L"Completed 'EXTRACT' task for Package (Name: Added"); }));
    cancel();
    EXPECT_EQ(finish().outcome(), "cancelled 129");
    EXPECT_THAT(progress.events(), IsEmpty());

    lastPackage().archive("not a zip");
    EXPECT_EQ(update(onMedia(second).rollback()), "failed 127");
    EXPECT_THAT(progress.events(), IsEmpty());
    EXPECT_EQ(machine(), before);
}

TEST_F(Rollback, AnUpdateThatCannotBeBackedUpDoesNotBegin)
{
    installFirst(onMedia(first));
    {
        const UniqueFile inUse = openForReading(folderOf(first) + L"\\old.txt", 0);
        EXPECT_EQ(update(onMedia(second).rollback()), "failed 198");
    }
    EXPECT_EQ(machine(), before);
}

TEST_F(Rollback, WhatCannotBeRestoredIsReportedAndTheRestGoesOn)
{
    installFirst(onMedia(first));
    const test::Recorder installer({.exitCode = 1, .stay = true});
    lastPackage().commands(runProgram(installer.path()));

    start(WorkflowType::Update, onMedia(second).rollback());
    installer.waitForCalls(1);
    test::writeFile(folderOf(first) + L"\\old.txt\\a folder is in the way");
    test::removeTree(test::makerCommonFolder() + L"\\Installers\\repairXml\\DEMO_1_0_Dropped_1.0.lumx");
    installer.release();
    const ProgressRecord end = finish();

    EXPECT_EQ(end.outcome(), "failed 183");
    EXPECT_THAT(end.message, HasSubstr(L"</ErrorProductVersion><RollbackError>Rollback failed for DEMO"));
    EXPECT_THAT(progress.events(),
                ElementsAre(kStartEvent, HasSubstr(L"<vyd.jv.rollback_error_details>Rollback failed")));
    EXPECT_EQ(filesOf(first).at(L"bin\\app.exe"), "one");
    EXPECT_EQ(valueOf(L"Old"), L"1");
}

TEST_F(Rollback, ThereIsNoneWithoutTheFeatureOrAfterTheCoreIsOnRecord)
{
    first.package(L"Dropped").set(L"Type", L"noncore");
    first.module(L"extras", L"Deferred", {L"Dropped"});
    installFirst(onMedia(first));
    const test::Recorder installer({.exitCode = 1, .stay = true});
    lastPackage().set(L"Type", L"noncore").commands(runProgram(installer.path()));
    second.module(L"extras", L"Deferred", {L"Dropped"});

    start(WorkflowType::Update, onMedia(second).rollback().setting(L"installType", L"deferred"));
    ASSERT_TRUE(test::eventually([] { return isListedAsProgram("DEMO_2_0"); }));
    installer.release();

    EXPECT_EQ(finish().outcome(), "failed 183");
    EXPECT_THAT(progress.events(), IsEmpty());
    EXPECT_THAT(recordedProducts(), ElementsAre("DEMO|2.0"));
    EXPECT_EQ(filesOf(second).at(L"bin\\app.exe"), "two");

    wipeMachine();
    installFirst(onMedia(first));
    EXPECT_EQ(update(onMedia(second)), "failed 183");
    EXPECT_THAT(progress.events(), IsEmpty());
}

TEST_F(Rollback, WheneverACancelComesOneOfTheTwoBuildsIsWhole)
{
    installFirst(onMedia(first));
    const Driver request = onMedia(second).rollback();

    // Each round cancels a little further into the update, until it comes too late.
    for (std::size_t lines = 0;; lines += 40) {
        SCOPED_TRACE(lines);
        const std::size_t target = log.lines().size() + lines;
        start(WorkflowType::Update, request);
        while (manager->isRunActive() && log.lines().size() < target)
            SwitchToThread();
        cancel();

        const std::string outcome = finish().outcome();
        if (outcome == "completed")
            break;
        ASSERT_EQ(outcome, "cancelled 129");
        ASSERT_EQ(machine(), before);
    }
    EXPECT_EQ(uninstall(second), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

} // namespace
