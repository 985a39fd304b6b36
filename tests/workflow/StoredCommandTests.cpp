#include "WorkflowTest.h"

namespace {

using StoredCommands = WorkflowTest;

TEST_F(StoredCommands, TheKindsOfAssetsDecideWhatAnUninstallLeaves)
{
    Product product;
    product.package(L"Core")
        .set(L"AliasPackageName", L"Alias")
        .file(L"R&D 100%/\u00e9\u4e16.txt", "odd name")
        .asset(L"[INSTALLDIR]\\cache", L"isRecursiveDelete='true'")
        .file(L"seed.txt")
        .asset(L"[INSTALLDIR]\\settings", L"isUserPreferences='true'")
        .file(L"user.ini", "settings")
        .asset(L"[INSTALLDIR]\\forever", L"isPermanent='true'")
        .file(L"licence.txt", "licence");
    ASSERT_EQ(install(onMedia(product)), "completed");
    test::writeFile(folderOf(product) + L"\\cache\\made later.txt");
    test::writeFile(folderOf(product) + L"\\document.txt", "the user's");

    const Driver request = Driver(product).setting(L"DeleteUserPreferences", L"false");
    ASSERT_EQ(run(WorkflowType::Uninstall, request).outcome(), "completed");

    EXPECT_EQ(filesOf(product), (FileTree{{L"document.txt", "the user's"},
                                          {L"forever\\licence.txt", "licence"},
                                          {L"settings\\user.ini", "settings"}}));
}

TEST_F(StoredCommands, AManifestMayLieInThePackagesOwnFolder)
{
    Product product;
    test::Package& package = product.package(L"Core").file(L"app.txt", "app");
    package.entry({L"Core/inner.lumx", toUTF8String(package.manifestXml())}).manifest(L"");

    EXPECT_EQ(install(onMedia(product)), "completed");
    EXPECT_EQ(filesOf(product), (FileTree{{L"app.txt", "app"}}));
}

TEST_F(StoredCommands, ARepairRunsTheSynchronisationHookUnlessTheManifestHasAProgram)
{
    const struct {
        const wchar_t* sapCode;
        bool hasOwnProgram;
        std::size_t hookCalls;
    } cases[] = {{L"KRPE", false, 1}, {L"KRPE", true, 0}, {L"DEMO", false, 0}};

    for (const auto& repaired : cases) {
        wipeMachine();
        const test::Recorder hook({.exitCode = 102}), own;
        Product product(repaired.sapCode);
        product.package(L"LintroveInstaller")
            .file(L"Lintrove/customhook/LintroveCustomHook.exe", hook.image())
            .commands(repaired.hasOwnProgram ? runProgram(own.path()) : L"");
        ASSERT_EQ(install(onMedia(product)), "completed");

        ASSERT_EQ(repair(product), "completed");

        ASSERT_EQ(hook.calls().size(), repaired.hookCalls);
        for (const test::RecordedCall& call : hook.calls())
            EXPECT_THAT(call.arguments,
                        ElementsAre(L"--install=" + folderOf(product), L"--component=Lintrove", L"--mode=install"));
    }
}

TEST_F(StoredCommands, ACommandThatFailsStopsNeitherARepairNorAnUninstall)
{
    test::Recorder program;
    Product product;
    product.package(L"Core")
        .file(L"app.txt")
        .commands(replaceAll(runProgram(program.path()), L"</RunProgram>",
                             L"<UninstallCommand><Path>C:\\nowhere.exe</Path></UninstallCommand></RunProgram>") +
                  setValue(L"Late", L"1"));
    ASSERT_EQ(install(onMedia(product)), "completed");
    program.behave({.exitCode = 1});
    deleteValues();

    EXPECT_EQ(repair(product), "completed");
    EXPECT_TRUE(log.has(L"Warning (Code = 183) executing command"));
    EXPECT_EQ(valueOf(L"Late"), L"1");

    EXPECT_EQ(uninstall(product), "completed");
    EXPECT_THAT(machine(), IsEmpty());
}

} // namespace
