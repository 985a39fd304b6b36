#include "commands/ManifestTest.h"

#include "commands/registry/RegistryValueCommands.h"
#include "support/AppPackages.h"

using namespace test;
using namespace testing;

namespace {

constexpr wchar_t kUnlockKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppModelUnlock";

/// Whatever a test makes of the install, sideloading must be off again afterwards.
class AppPackage : public ManifestTest {
protected:
    AppPackage()
    {
        JV::SetRegistryValueCommand({RegistryRoot::LocalMachine, kUnlockKey}, L"AllowAllTrustedApps",
                                    {L"REG_DWORD", L"0"}, {})
            .execute();
    }

    CommandResult addPackage()
    {
        const RegistryTree before = readRegistry(kUnlockKey);
        EXPECT_EQ(generateElements(appPackageXml(L"Widget", L"<Path>[INSTALLDIR]\\a.appx</Path><UWPDependencies>"
                                                            L"<UWPDependency><Path>[INSTALLDIR]\\b.appx</Path>"
                                                            L"</UWPDependency></UWPDependencies>")),
                  CommandResult::Success);
        const CommandResult result = execute();
        EXPECT_EQ(readRegistry(kUnlockKey), before);
        return result;
    }

    AppPackages system;
};

TEST_F(AppPackage, TheHelperGetsTheElementWithItsPathsExpandedWhileSideloadingIsOn)
{
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kUnlockKey, L"AllowAllTrustedApps");

    EXPECT_EQ(addPackage(), CommandResult::Success);

    EXPECT_TRUE(log.has(L"name:AllowAllTrustedApps type:REG_DWORD data:1"));
    const auto calls = system.helperProgram.calls();
    ASSERT_THAT(calls, SizeIs(1));
    EXPECT_THAT(
        calls[0].files,
        Contains(Pair(_, AllOf(HasSubstr("<Name>Widget</Name>"), HasSubstr(toUTF8String(installed(L"a.appx"))),
                               HasSubstr(toUTF8String(installed(L"b.appx"))), Not(HasSubstr("[INSTALLDIR]"))))));
}

TEST_F(AppPackage, TheHelpersExitCodeDecidesTheResult)
{
    for (const auto& [exitCode, result] : {std::pair{3UL, 43U}, {4, 47}, {8, 44}, {13, 52}, {14, 51}, {17, 55}}) {
        system.helperProgram.behave({.exitCode = exitCode, .writeToArgument = L"--errorFile=", .content = "refused"});
        EXPECT_EQ(addPackage(), CommandResult{result});
        EXPECT_EQ(commands[0]->getErrorDetails().processInfo, L"refused");
    }
}

TEST_F(AppPackage, EnterpriseModeStopsAtTheFirstStepThatFails)
{
    properties.setProperty(L"IsEnterpriseMode", L"true");
    const SignedInUser user;
    const SystemAccount account;
    EXPECT_EQ(addPackage(), CommandResult::Success);

    system.helperProgram.behave({.exitCode = 8});
    EXPECT_EQ(addPackage(), CommandResult::AppPackageFailed);
    EXPECT_TRUE(log.has(L"for logged-in users"));

    system.powerShell.behave({.exitCode = 1});
    EXPECT_EQ(addPackage(), CommandResult::AppPackageFailed);
    EXPECT_THAT(system.powerShell.calls(), SizeIs(3));
    EXPECT_THAT(system.helperProgram.calls(), SizeIs(2));
}

TEST_F(AppPackage, AMissingComponentIsAFailureAndNoException)
{
    properties.setProperty(L"IsEnterpriseMode", L"true");
    const SignedInUser user;
    const SystemAccount account;
    const LibraryFolder bare;
    EXPECT_EQ(addPackage(), CommandResult::AppPackageFailed);
    EXPECT_THAT(system.powerShell.calls(), IsEmpty());

    system.helperProgram.installAt(bare / L"DUZovazu.exe");
    EXPECT_EQ(addPackage(), CommandResult::AppPackageFailed);
    EXPECT_TRUE(log.has(L"Failed to load jvuwp dll"));
}

} // namespace
