#include "WorkflowTest.h"

#include "platform/product/ArpEntry.h"

namespace {

/// TRIAL 1.0, and its update to 1.1, which brings the dependency DEPX that nothing on the machine had before. Each
/// package runs a program, so that a test can stop a run at one of them: the stopper, which stays until it is released.
class EndedRun : public WorkflowTest {
protected:
    /// Stops at the package of that name, in whichever product has it, and at none when it is empty.
    void makeProducts(const std::wstring& stopping = {})
    {
        stopper.emplace(test::RecorderRule{.stay = true});
        const auto program = [&](const std::wstring& package) {
            return runProgram(package == stopping ? stopper->path() : goer.path());
        };
        first = Product(L"TRIAL", L"1.0");
        next = Product(L"TRIAL", L"1.1");
        // Each build has it at the same version, so the update hands it over from the one to the other.
        for (Product* build : {&first, &next})
            build->package(L"Kept").set(L"IsShared", L"true").set(L"PackageVersion", L"1.0").file(L"kept.txt", "kept");
        first.package(L"Core").file(L"bin/app.exe", "one").commands(setValue(L"Trial", L"1") + program(L"Core"));
        next.package(L"Core").file(L"bin/app.exe", "two").commands(setValue(L"Trial", L"2") + program(L"Core"));
        next.package(L"Added").file(L"added.txt", "added").commands(program(L"Added"));
        dependency = Product(L"DEPX", L"1.0");
        dependency.package(L"Depx")
            .file(L"depx/one.dll", "one")
            .file(L"depx/two.dll", "two")
            .commands(setValue(L"Depx", L"1") + program(L"Depx"));
    }

    Driver updateRequest() { return onMedia(next).dependency(onMedia(dependency)); }

    /// Installs the first build and kills the update while the program of its "Core" runs.
    void killUpdateAtCore()
    {
        makeProducts();
        ASSERT_EQ(install(onMedia(first)), "completed");
        makeProducts(L"Core");
        killClient(L"update", updateRequest(), *stopper);
        stopper->release();
    }

    static std::wstring notesFolder() { return test::makerCommonFolder() + L"\\Installers\\runNotes"; }

    /// The note of the run that was killed.
    static std::wstring noteOfKilledRun()
    {
        const FileTree notes = treeOf(notesFolder());
        EXPECT_EQ(notes.size(), 1U);
        return notes.empty() ? std::wstring() : concat(notesFolder(), L"\\", notes.begin()->first);
    }

    static std::wstring uninstallManifestOf(const Product& build, const std::wstring& package)
    {
        return concat(test::makerCommonFolder(), L"\\Installers\\uninstallXml\\", build.get(L"SAPCode"), L"_",
                      replaceAll(build.get(L"TirskVersion"), L".", L"_"), L"_", package, L"_1.0.lumx");
    }

    /// The dependency's files and value are gone, unless it is on record as a product and listed as a program.
    void expectNoHiddenDependency()
    {
        const bool isRecorded = std::ranges::count(recordedProducts(), "DEPX|1.0") != 0;
        if (!isRecorded || !isListedAsProgram("DEPX_1_0")) {
            EXPECT_THAT(filesOf(dependency), IsEmpty());
            EXPECT_EQ(valueOf(L"Depx"), std::nullopt);
        }
    }

    void expectAnEmptyMachine()
    {
        EXPECT_THAT(machine(), IsEmpty());
        EXPECT_THAT(workFiles(), IsEmpty());
    }

    Product first;
    Product next;
    Product dependency;
    std::optional<test::Recorder> stopper;
    const test::Recorder goer;
};

TEST_F(EndedRun, AKilledOneLeavesNoDependencyThatTheUserCannotUninstall)
{
    // With what the run had placed by the moment of the kill: the dependency only, or some of the product's packages
    // besides.
    const struct {
        const wchar_t* operation;
        const wchar_t* stoppingPackage;
    } cases[] = {
        {L"update", L"Depx"},
        {L"update", L"Core"},
        {L"update", L"Added"},
        {L"install", L"Core"},
    };
    for (const auto& killed : cases) {
        SCOPED_TRACE(testing::Message() << toUTF8String(killed.operation) << " at "
                                        << toUTF8String(killed.stoppingPackage));
        wipeMachine();
        const bool isUpdate = std::wstring_view(killed.operation) == L"update";
        makeProducts(isUpdate ? L"" : killed.stoppingPackage);
        if (isUpdate) {
            ASSERT_EQ(install(onMedia(first)), "completed");
            makeProducts(killed.stoppingPackage);
        }
        const Product& askedFor = isUpdate ? next : first;
        killClient(killed.operation, onMedia(askedFor).dependency(onMedia(dependency)), *stopper);
        stopper->release();

        uninstallWhatAUserCan(askedFor);
        expectAnEmptyMachine();
    }
}

TEST_F(EndedRun, AFailedOneLeavesNoDependencyThatTheUserCannotUninstall)
{
    const test::TestClock noWaitForTheDatabase{1ms};
    for (const bool isLocked : {true, false}) {
        SCOPED_TRACE(isLocked ? "a reader holds the database" : "the database refuses the references");
        wipeMachine();
        makeProducts();
        ASSERT_EQ(install(onMedia(first)), "completed");
        makeProducts(L"Core");

        std::optional<test::RawDatabase> reader;
        if (isLocked) {
            // As a scanner or a backup program would, which reads the file while the run works.
            start(WorkflowType::Update, updateRequest());
            stopper->waitForCalls(1);
            reader.emplace()("BEGIN; SELECT * FROM lum_meta");
        } else {
            test::RawDatabase()("CREATE TRIGGER refuse BEFORE INSERT ON product_reference_info "
                                "BEGIN SELECT RAISE(ABORT, 'no'); END");
            start(WorkflowType::Update, updateRequest());
        }
        stopper->release();
        EXPECT_EQ(finish().outcome(), "failed 105");
        expectNoHiddenDependency();

        reader.reset();
        if (!isLocked)
            test::RawDatabase()("DROP TRIGGER refuse");
        uninstallWhatAUserCan(next);
        expectAnEmptyMachine();
    }
}

/// The run completes without a soft dependency that fails, and does not record it. What it had placed goes, and
/// whatever finishes the run after a kill does not list it.
TEST_F(EndedRun, ASoftDependencyThatFailedLeavesNothingBehind)
{
    makeProducts(L"Core");
    first.merge(R"({"SoftDependencies": {"Dependency": [{"SAPCode": "DEPX"}]}})");
    dependency.package(L"Broken").commands(failingCommand());

    start(WorkflowType::Install, onMedia(first).dependency(onMedia(dependency)));
    stopper->waitForCalls(1);
    const FileTree note = treeOf(notesFolder());
    stopper->release();
    EXPECT_EQ(finish().outcome(), "completed");
    expectNoHiddenDependency();
    EXPECT_THAT(recordedProducts(), ElementsAre("TRIAL|1.0"));
    const std::vector<std::string> installed = machine();

    // What a kill between storing the records and listing the build leaves.
    for (const auto& [name, content] : note)
        test::writeFile(concat(notesFolder(), L"\\", name), content);
    ASSERT_TRUE(deleteArpEntry(L"TRIAL_1_0"));
    EXPECT_EQ(repair(first), "completed");
    EXPECT_EQ(machine(), installed);

    uninstallWhatAUserCan(first);
    expectAnEmptyMachine();
}

/// The note is replaced by writing the new one beside it and moving that over it. A kill before the move leaves the
/// new one whole, and then it counts, or cut short, and then the one before it counts.
TEST_F(EndedRun, ANoteThatAKillLeftBesideTheOneInForceIsTakenOnlyWhenWhole)
{
    for (const bool isWhole : {true, false}) {
        SCOPED_TRACE(isWhole ? "whole" : "cut short");
        wipeMachine();
        killUpdateAtCore();
        const std::wstring note = noteOfKilledRun();
        const std::string text = test::readFile(note);
        if (isWhole) {
            // Beside the note as it was before it learnt of the package whose program was running.
            constexpr std::string_view kEnd = "</Package>";
            const std::size_t lastPackage = text.rfind("<Package ");
            ASSERT_NE(lastPackage, std::string::npos);
            const std::size_t end = text.find(kEnd, lastPackage) + kEnd.size();
            test::writeFile(note + L".new", text);
            test::writeFile(note, text.substr(0, lastPackage) + text.substr(end));
        } else {
            test::writeFile(note + L".new", text.substr(0, text.size() / 2));
        }

        uninstallWhatAUserCan(next);
        expectAnEmptyMachine();
    }
}

/// An update hands a package that it keeps over to the new build by copying its uninstall manifest to the new build's
/// name, recording the package under the new build and deleting the old name. A kill before the last step leaves the
/// manifest under both names, and the next run deletes the one that the records do not use.
TEST_F(EndedRun, AKeptPackageIsHandedOverWholeAfterAKill)
{
    killUpdateAtCore();
    ASSERT_THAT(recordedPackages(), Contains("TRIAL|1.1|Kept|1.0"));
    const std::wstring handedOver = uninstallManifestOf(next, L"Kept");
    test::writeFile(uninstallManifestOf(first, L"Kept"), test::readFile(handedOver));

    uninstallWhatAUserCan(next);
    expectAnEmptyMachine();
}

} // namespace
