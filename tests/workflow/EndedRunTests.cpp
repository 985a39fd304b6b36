#include "WorkflowTest.h"

#include "catalogue/run/RunNote.h"
#include "core/Settings.h"
#include "core/sync/SystemLevelMutex.h"
#include "platform/fs/TempFiles.h"
#include "platform/product/ArpEntry.h"
#include "support/DriveWithoutLists.h"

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

    /// Runs the program when the dependency's package is undone, and nothing when it is installed.
    void undoDependencyThrough(const test::Recorder& program)
    {
        dependency.package(L"Depx").commands(concat(setValue(L"Depx", L"1"), L"<RunProgram><UninstallCommand><Path>",
                                                    program.path(), L"</Path></UninstallCommand></RunProgram>"));
    }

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

    /// Everything of the dependency that a run could change.
    std::vector<std::string> dependencyOnMachine() const
    {
        std::vector<std::string> lines;
        for (const auto& [path, content] : filesOf(dependency))
            lines.push_back("file " + toUTF8String(path) + ": " + content);
        for (const std::string& line : machine()) {
            const bool isNote = line.starts_with("file runNotes");
            if (!isNote && (line.find("DEPX") != std::string::npos || line.find("Depx") != std::string::npos))
                lines.push_back(line);
        }
        return lines;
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

namespace {

/// What another installer holds while it installs the product.
class OthersProductLock {
public:
    explicit OthersProductLock(const std::wstring& sapCode)
        : mutex_(concat(L"Global\\", Settings::kProductLockDigits, L"_", sapCode))
    {
        EXPECT_TRUE(mutex_.tryLock());
    }

    void release() noexcept { mutex_.unlock(); }

private:
    YovaUtils::SystemLevelMutex mutex_;
};

/// The dependency that a killed update brought is undone only by a run that holds its lock: the installer that holds it
/// may be installing it at that very moment. Until then its part of the note stays, and the rest is finished.
TEST_F(EndedRun, ADependencyWhoseLockAnotherInstallerHoldsIsLeftToALaterRun)
{
    killUpdateAtCore();
    // What a kill leaves of a manifest that is being written, of the killed run's builds, and what another installer
    // is writing of its own.
    const std::wstring manifests = test::makerCommonFolder() + L"\\Installers\\uninstallXml\\";
    for (const wchar_t* name :
         {L"TRIAL_1_1_Added_1.1.lumx.new", L"DEPX_1_0_Depx_1.0.lumx.new", L"OTHER_1_0_Core_1.0.lumx.new"})
        test::writeFile(manifests + name, "<Package>");

    const std::vector<std::string> dependencyBefore = dependencyOnMachine();
    ASSERT_THAT(dependencyBefore, Contains(HasSubstr("depx\\one.dll")));

    OthersProductLock othersLock(L"DEPX");
    uninstallWhatAUserCan(next);
    EXPECT_FALSE(test::exists(manifests + L"TRIAL_1_1_Added_1.1.lumx.new"));
    EXPECT_EQ(test::readFile(manifests + L"DEPX_1_0_Depx_1.0.lumx.new"), "<Package>");
    EXPECT_EQ(test::readFile(manifests + L"OTHER_1_0_Core_1.0.lumx.new"), "<Package>");
    test::removeTree(manifests + L"OTHER_1_0_Core_1.0.lumx.new");
    EXPECT_EQ(dependencyOnMachine(), dependencyBefore);
    EXPECT_THAT(recordedProducts(), IsEmpty());
    EXPECT_TRUE(log.has(L"Another installer holds the lock of DEPX"));
    EXPECT_EQ(RunNote::findNaming(std::vector<std::wstring>{L"DEPX"}).size(), 1U);
    EXPECT_THAT(RunNote::findNaming(std::vector<std::wstring>{L"TRIAL"}), IsEmpty()) << "its work is finished";

    // The next run of it, once the other installer is done.
    othersLock.release();
    EXPECT_EQ(install(updateRequest()), "completed");
    uninstallWhatAUserCan(next);
    expectAnEmptyMachine();
}

/// A run that cannot get the dependency's lock goes on without it, and brings it. When it then fails, the dependency is
/// left to the next run of it, as after a kill.
TEST_F(EndedRun, AFailedOneLeavesADependencyWhoseLockAnotherInstallerHoldsToALaterRun)
{
    makeProducts();
    Product failing = first;
    failing.package(L"Broken").commands(failingCommand());
    OthersProductLock othersLock(L"DEPX");
    EXPECT_EQ(install(onMedia(failing).dependency(onMedia(dependency))), "failed 183");
    EXPECT_THAT(filesOf(dependency), Not(IsEmpty()));
    EXPECT_EQ(RunNote::findNaming(std::vector<std::wstring>{L"DEPX"}).size(), 1U);

    othersLock.release();
    EXPECT_EQ(install(onMedia(first).dependency(onMedia(dependency))), "completed");
    uninstallWhatAUserCan(first);
    expectAnEmptyMachine();
}

/// Another installer that goes on without the lock, as a run does that cannot get it, records the dependency while its
/// undo runs. Its records stay.
TEST_F(EndedRun, ADependencyThatIsPutOnRecordWhileItIsUndoneKeepsItsRecords)
{
    const test::Recorder undoer{{.stay = true}};
    makeProducts();
    ASSERT_EQ(install(onMedia(first)), "completed");
    makeProducts(L"Core");
    undoDependencyThrough(undoer);
    killClient(L"update", updateRequest(), *stopper);
    stopper->release();

    start(WorkflowType::Uninstall, Driver(next));
    undoer.waitForCalls(1);
    test::RawDatabase()("CREATE TEMP TABLE recorded AS SELECT * FROM product_installation_info WHERE SAPCode = 'TRIAL';"
                        "UPDATE recorded SET SAPCode = 'DEPX';"
                        "INSERT INTO product_installation_info SELECT * FROM recorded");
    undoer.release();
    finish();
    EXPECT_THAT(recordedProducts(), Contains("DEPX|1.0"));
    EXPECT_TRUE(log.has(L"DEPX was put on record while its undo ran: its records stay"));
}

/// A dependency that was installed before the killed update brought a new build of it is not the update's to undo.
TEST_F(EndedRun, AKilledUpdateOfAnInstalledDependencyUndoesNothingOfTheInstalledBuild)
{
    makeProducts();
    ASSERT_EQ(install(onMedia(first).dependency(onMedia(dependency))), "completed");

    makeProducts(L"Core");
    Product newerDependency(L"DEPX", L"1.1");
    newerDependency.package(L"Depx")
        .set(L"PackageVersion", L"2.0")
        .file(L"depx/one.dll", "one, newer")
        .file(L"depx/two.dll", "two, newer")
        .commands(setValue(L"Depx", L"2"));
    killClient(L"update", onMedia(next).dependency(onMedia(newerDependency)), *stopper);
    stopper->release();
    ASSERT_THAT(recordedPackages(), Contains("DEPX|1.1|Depx|2.0"));

    // The run that finishes the note: what it finds to repair is not the point.
    repair(first);
    EXPECT_THAT(recordedProducts(), Contains("DEPX|1.0"));
    EXPECT_THAT(filesOf(dependency),
                AllOf(Contains(testing::Key(L"depx\\one.dll")), Contains(testing::Key(L"depx\\two.dll"))));
    EXPECT_TRUE(valueOf(L"Depx"));

    uninstallWhatAUserCan(first);
    expectAnEmptyMachine();
}

/// A work folder's name is noted before its folder is made, so a kill can leave on the note a name that turned out to
/// be taken. What is not the library's own is left as it is; its own leftover goes.
TEST_F(EndedRun, WorkFoldersOnTheNoteThatAreNotTheLibrarysOwnAreLeftAsTheyAre)
{
    killUpdateAtCore();
    const std::vector<std::wstring> ownLeftovers = workFiles();
    ASSERT_THAT(ownLeftovers, Not(IsEmpty()));

    const std::wstring temp = getTempFolder().value();
    const std::wstring witness = test::makeFolder(this->temp / L"witness");
    test::writeFile(witness + L"\\theirs.txt", "theirs");
    const std::wstring open = test::makeFolder(temp + L"\\ETRA001.tmp");
    test::writeFile(open + L"\\theirs.txt", "theirs");
    test::setHostMode(open, L"777");
    const std::wstring link = temp + L"\\ETRA002.tmp";
    test::makeFolderLink(link, witness);
    const std::wstring file = temp + L"\\ETRA003.tmp";
    test::writeFile(file, "theirs");
    const std::wstring openOnDrive = test::makeFolder(L"C:\\zervaTemp\\ETRA004.tmp");
    test::writeFile(openOnDrive + L"\\theirs.txt", "theirs");
    test::setHostMode(openOnDrive, L"777");
    // Where no folder can be private, the library's own work folders have names that nobody could have taken first.
    const test::DriveWithoutLists unlisted;
    const std::wstring guessable = test::makeFolder(unlisted / L"ETRA005.tmp");
    test::writeFile(guessable + L"\\theirs.txt", "theirs");
    const std::wstring unguessable = test::makeFolder(unlisted / L"{6A2F0F4E-1D6B-4C52-9F4A-0C8E5D8B7A31}");
    test::writeFile(unguessable + L"\\package.zip", "ours");

    const std::wstring note = noteOfKilledRun();
    std::string text = test::readFile(note);
    std::string named;
    for (const std::wstring& noted : {open, link, file, openOnDrive, guessable, unguessable})
        named += "<WorkFolder path=\"" + toUTF8String(noted) + "\"/>";
    text.insert(text.rfind("</RunNote>"), named);
    test::writeFile(note, text);
    const FileTree witnessBefore = test::readTree(witness);

    uninstallWhatAUserCan(next);
    EXPECT_EQ(test::readTree(open), (FileTree{{L"theirs.txt", "theirs"}}));
    EXPECT_EQ(test::readTree(openOnDrive), (FileTree{{L"theirs.txt", "theirs"}}));
    EXPECT_EQ(test::readTree(link), witnessBefore) << "the link stays";
    EXPECT_EQ(test::readFile(file), "theirs");
    EXPECT_EQ(test::readTree(witness), witnessBefore);
    EXPECT_EQ(test::readTree(guessable), (FileTree{{L"theirs.txt", "theirs"}}));
    EXPECT_FALSE(test::exists(unguessable));
    EXPECT_THAT(workFiles(), testing::UnorderedElementsAre(open, link, file, openOnDrive));
    EXPECT_TRUE(log.has(L"is not the library's own"));

    test::removeFolderLink(link);
    for (const std::wstring& theirs : {open, file, openOnDrive, guessable})
        test::removeTree(theirs);
    EXPECT_THAT(machine(), IsEmpty());
}

} // namespace
