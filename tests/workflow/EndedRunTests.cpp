#include "WorkflowTest.h"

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
        first.package(L"Core").file(L"bin/app.exe", "one").commands(setValue(L"Trial", L"1") + program(L"Core"));
        next = Product(L"TRIAL", L"1.1");
        next.package(L"Core").file(L"bin/app.exe", "two").commands(setValue(L"Trial", L"2") + program(L"Core"));
        next.package(L"Added").file(L"added.txt", "added").commands(program(L"Added"));
        dependency = Product(L"DEPX", L"1.0");
        dependency.package(L"Depx")
            .file(L"depx/one.dll", "one")
            .file(L"depx/two.dll", "two")
            .commands(setValue(L"Depx", L"1") + program(L"Depx"));
    }

    Driver updateRequest() { return onMedia(next).dependency(onMedia(dependency)); }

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

} // namespace
