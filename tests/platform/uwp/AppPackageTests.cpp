#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "platform/uwp/FelkoUWPHelper.h"
#include "platform/uwp/ScheduledTasks.h"
#include "support/AppPackages.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using test::appPackageXml;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;
using Mode = FelkoUWPHelper::Mode;

namespace {

const std::wstring kFoo = appPackageXml(L"Foo");
const std::wstring kNameless = appPackageXml(L"");
const std::wstring kCommandFolder = L"C:\\ProgramData\\Zerva\\Installer";

class AppPackageLibrary : public testing::Test, protected test::AppPackages {
protected:
    test::LogCapture log;
    FelkoUWPHelper helper{Mode::Library};
};

class AppPackageProvisioning : public AppPackageLibrary {};

class AppPackageCommands : public testing::Test, protected test::AppPackages {
protected:
    void TearDown() override { EXPECT_THAT(test::readTree(kCommandFolder), IsEmpty()); }

    test::LogCapture log;
    FelkoUWPHelper helper{Mode::HelperProgram};
};

bool isRegistered(const std::wstring& name)
{
    return test::exists(L"C:\\windows\\system32\\tasks\\" + name);
}

} // namespace

TEST(AppPackageComponents, ThatAreMissingOrIncompleteFailTheConstruction)
{
    const test::LogCapture log;
    const test::LibraryFolder folder;
    EXPECT_THROW(FelkoUWPHelper{Mode::HelperProgram}, std::exception);
    EXPECT_TRUE(log.has(L"Failed to find duzovazu.exe from path " + (folder / L"DUZovazu.exe")));
    EXPECT_THROW(FelkoUWPHelper{Mode::Library}, std::exception);
    EXPECT_TRUE(log.has(L"Failed to load jvuwp dll from path " + (folder / L"VIVOD.dll")));

    std::string image = test::readFile(test::builtFile(L"VivodStandIn.dll"));
    constexpr std::string_view kUnusedExport = "vivodRegisterPackage";
    for (std::size_t at; (at = image.find(kUnusedExport)) != image.npos;)
        image[at + kUnusedExport.size() - 1] = 'x';
    test::writeFile(folder / L"VIVOD.dll", image);
    EXPECT_THROW(FelkoUWPHelper{Mode::Library}, std::exception);
    EXPECT_TRUE(log.has(L"Failed to load function from VIVOD DLL"));

    EXPECT_EQ(FelkoUWPHelper().isPackageInstalled(kFoo, true), UwpInstallState::NoFullName);
}

TEST_F(AppPackageLibrary, MakesTheFullNameFromDecodedValuesOfAnyLength)
{
    EXPECT_EQ(helper.getPackageFullName(kFoo), L"Foo_1.0.0.0_x64__maker");
    EXPECT_EQ(helper.getPackageFullName(
                  appPackageXml(L"Foo", L"<ResourceId>r</ResourceId><Publisher>Tools &amp; More, Limited</Publisher>")),
              L"Foo_1.0.0.0_x64_r_Tools & More, Limited");
    EXPECT_EQ(helper.getPackageFullName(kNameless), std::nullopt);
    EXPECT_EQ(helper.getPackageFullName(L"<broken"), std::nullopt);
}

TEST_F(AppPackageLibrary, TellsWhoHasAPackage)
{
    EXPECT_EQ(helper.getInstalledUserCount(kFoo), 0U);
    vivod().otherUsers = 2;
    EXPECT_EQ(helper.isPackageInstalled(kFoo, true), UwpInstallState::Installed);
    EXPECT_EQ(helper.isPackageInstalled(kFoo, false), UwpInstallState::NotInstalled);
    EXPECT_EQ(helper.getInstalledUserCount(kFoo), 2U);
    EXPECT_EQ(helper.isPackageInstalled(kNameless, true), UwpInstallState::NoFullName);

    vivod().failureCode = 3;
    for (const std::uint32_t windowsError : {0, 5}) {
        vivod().windowsError = windowsError;
        EXPECT_EQ(helper.isPackageInstalled(kFoo, true), UwpInstallState::NotInstalled);
        EXPECT_EQ(helper.getInstalledUserCount(kFoo), std::nullopt);
        EXPECT_EQ(log.has(L"with code - 5 error detail - the store is away"), windowsError != 0);
    }
}

TEST_F(AppPackageLibrary, SchedulesAndRemovesTheRegistrationAtLogon)
{
    ASSERT_TRUE(helper.scheduleRegistrationAtLogon(kFoo));
    EXPECT_TRUE(isRegistered(L"ZervaVyAppRegistration-Foo_1.0.0.0_x64__maker"));

    EXPECT_TRUE(helper.removeRegistrationTask(kFoo));
    EXPECT_FALSE(helper.removeRegistrationTask(kFoo));
    EXPECT_TRUE(log.has(L"Failed to remove task: 80070002"));
    EXPECT_FALSE(helper.scheduleRegistrationAtLogon(kNameless));
}

TEST(LogonTasks, AreReplacedByNameOnlyByOneThatIsAccepted)
{
    const test::LogCapture log;
    ASSERT_TRUE(createLogonTask(L"Task", L"C:\\old.exe", L"--old"));
    ASSERT_TRUE(createLogonTask(L"Task", L"C:\\new.exe", L""));

    EXPECT_FALSE(registerTask(L"Task", L"<Task"));
    EXPECT_TRUE(log.has(L"Failed to create a task definition: "));
    EXPECT_TRUE(isRegistered(L"Task"));

    EXPECT_TRUE(deleteScheduledTask(L"Task"));
    EXPECT_FALSE(isRegistered(L"Task"));
}

// Wine's scheduler drops the trigger, the action and the run level, so these are read from what it is given.
TEST(LogonTasks, RunForEveryUserWithTheHighestRights)
{
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(logonTaskDefinition(L"C:\\a&b.exe", L"</Arguments><x>")));
    const XMLNode task = parser.getRootNode();
    EXPECT_TRUE(task.child(L"Triggers").child(L"LogonTrigger"));
    EXPECT_FALSE(task.child(L"Triggers").child(L"LogonTrigger").child(L"UserId"));
    EXPECT_EQ(task.child(L"Principals").child(L"Principal").child(L"RunLevel").text(), L"HighestAvailable");
    EXPECT_EQ(task.child(L"Actions").child(L"Exec").child(L"Command").text(), L"C:\\a&b.exe");
    EXPECT_EQ(task.child(L"Actions").child(L"Exec").child(L"Arguments").text(), L"</Arguments><x>");
}

TEST_F(AppPackageProvisioning, HandsEveryPathToPowerShellAsOneLiteral)
{
    EXPECT_TRUE(helper.provisionPackage(appPackageXml(L"Foo", L"<Path>C:\\a.appx</Path>")));
    EXPECT_TRUE(helper.provisionPackage(appPackageXml(
        L"Foo", L"<Path>C:\\Bob's apps; $(calc) &amp; more.appx</Path><UWPDependencies>"
                L"<UWPDependency><Path>C:\\one.appx</Path></UWPDependency>"
                L"<UWPDependency><Path>C:\\\u2019;calc;\u2018.appx</Path></UWPDependency></UWPDependencies>")));
    EXPECT_FALSE(helper.provisionPackage(appPackageXml(L"Foo", L"<Path>C:\\a\" ; calc \".appx</Path>")));
    EXPECT_FALSE(helper.provisionPackage(L"<broken"));

    const auto calls = powerShell.calls();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_THAT(calls[0].arguments,
                ElementsAre(L"Add-ProvisionedAppxPackage -Online -PackagePath 'C:\\a.appx' -SkipLicense"));
    EXPECT_THAT(calls[1].arguments,
                ElementsAre(L"Add-ProvisionedAppxPackage -Online -PackagePath 'C:\\Bob''s apps; $(calc) & more.appx' "
                            L"-DependencyPackagePath 'C:\\one.appx','C:\\\u2019\u2019;calc;\u2018\u2018.appx' "
                            L"-SkipLicense"));
}

TEST_F(AppPackageProvisioning, RemovesForAllUsersOnlyAPackageWithAFullName)
{
    EXPECT_FALSE(helper.removeForAllUsers(kNameless));
    EXPECT_TRUE(helper.removeForAllUsers(appPackageXml(L"a';b")));
    const auto calls = powerShell.calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_THAT(calls[0].arguments, ElementsAre(L"Remove-AppxPackage -AllUsers -Package 'a'';b_1.0.0.0_x64__maker'"));
}

TEST_F(AppPackageProvisioning, FailsWhenPowerShellFailsOrIsMissing)
{
    powerShell.behave({.exitCode = 1});
    EXPECT_FALSE(helper.provisionPackage(kFoo));
    EXPECT_FALSE(helper.removeForAllUsers(kFoo));

    test::removeTree(powerShell.calls().at(0).workingFolder);
    EXPECT_FALSE(helper.provisionPackage(kFoo));
    EXPECT_FALSE(helper.removeForAllUsers(kFoo));
    EXPECT_TRUE(log.has(L"POWERSHELL PATH:  C:\\"));
}

TEST_F(AppPackageProvisioning, DeprovisionsOnlyThePackagesOwnFolders)
{
    const std::wstring apps = L"C:\\Program Files\\WindowsApps\\";
    for (const wchar_t* name : {L"Foo_1_x64", L"foo_2_x86", L"FooBar_1", L"MyFoo_1", L"_1"})
        test::makeFolder(apps + name);
    test::writeFile(apps + L"Foo_file");

    for (const wchar_t* stranger : {L"Apps", L"F.o", L""})
        EXPECT_TRUE(helper.deprovisionPackage(appPackageXml(stranger), true));
    EXPECT_THAT(dism.calls(), IsEmpty());

    dism.behave({.exitCode = 2});
    EXPECT_TRUE(helper.deprovisionPackage(kFoo, true));
    EXPECT_TRUE(helper.deprovisionPackage(appPackageXml(L"FooBar"), false));
    std::vector<std::wstring> commands;
    for (const test::RecordedCall& call : dism.calls())
        commands.push_back(joinStrings(call.arguments, L" "));
    EXPECT_THAT(commands, testing::UnorderedElementsAre(
                              L"/Online /Remove-ProvisionedAppxPackage /AllUsers /PackageName:Foo_1_x64",
                              L"/Online /Remove-ProvisionedAppxPackage /AllUsers /PackageName:foo_2_x86",
                              L"/Online /Remove-ProvisionedAppxPackage /PackageName:FooBar_1"));

    test::writeFile(dism.calls().at(0).program, "no program");
    EXPECT_FALSE(helper.deprovisionPackage(kFoo, true));
}

TEST_F(AppPackageCommands, GiveTheHelperProgramTheXmlAndJudgeItsExitCode)
{
    const struct {
        bool (FelkoUWPHelper::*operation)(const std::wstring&) const;
        std::wstring command;
        DWORD successCode;
    } cases[] = {
        {&FelkoUWPHelper::launchPackage, L"--command=vivodLaunchPackage", 0},
        {&FelkoUWPHelper::uninstallPackage, L"--command=vivodUninstallPackage", 0},
        {&FelkoUWPHelper::isPackageInstalledForCurrentUser, L"--command=vivodIsPackageInstalledForCurrentUser", 5},
    };
    const std::wstring xml = appPackageXml(L"F\u00F6&amp;o");
    for (const auto& [operation, command, successCode] : cases) {
        for (const DWORD exitCode : {0, 5}) {
            helperProgram.behave({.exitCode = exitCode});
            EXPECT_EQ((helper.*operation)(xml), exitCode == successCode) << command;
        }
        const test::RecordedCall call = helperProgram.calls().back();
        EXPECT_THAT(call.arguments, ElementsAre(command, StartsWith(L"--commandArgsXML=" + kCommandFolder + L"\\{")));
        EXPECT_THAT(call.files, ElementsAre(testing::Pair(testing::_, toUTF8String(xml))));
    }
}

TEST_F(AppPackageCommands, InstallHandsBackTheExitCodeAndTheErrorFile)
{
    EXPECT_TRUE(helper.installPackage(kFoo).succeeded());

    helperProgram.behave({.exitCode = 8});
    EXPECT_THAT(helper.installPackage(kFoo), testing::FieldsAre(8U, L""));
    EXPECT_TRUE(log.has(L"with error code 8 because a higher version is already installed on machine."));

    helperProgram.behave({.exitCode = 3, .writeToArgument = L"--errorFile=", .content = "no room\r\nat all"});
    EXPECT_THAT(helper.installPackage(kFoo), testing::FieldsAre(3U, L"no room\nat all"));
}

TEST_F(AppPackageCommands, FailWhenTheProgramDoesNotStart)
{
    test::removeTree(folder / L"DUZovazu.exe");
    EXPECT_FALSE(helper.launchPackage(kFoo));
    EXPECT_THAT(helper.installPackage(kFoo),
                testing::FieldsAre(13U, StartsWith(L"failed to launch duzovazu.exe (delevated) for installing")));

    const test::SignedInUser user;
    const test::SystemAccount system;
    EXPECT_FALSE(helper.installForSignedInUsers(kFoo));
    EXPECT_TRUE(log.has(L"with error code 2 for user ("));
    EXPECT_FALSE(helper.uninstallForSignedInUsers(kFoo));
}

TEST_F(AppPackageCommands, StartNothingWithoutACommandFile)
{
    test::removeTree(kCommandFolder);
    test::writeFile(kCommandFolder);
    EXPECT_FALSE(helper.uninstallPackage(kFoo));
    EXPECT_EQ(helper.installPackage(kFoo).exitCode, 13U);
    EXPECT_THAT(helperProgram.calls(), IsEmpty());
    test::removeTree(kCommandFolder);
    test::makeFolder(kCommandFolder);
}

TEST_F(AppPackageCommands, RunForTheSignedInUsersOnlyUnderTheSystemAccount)
{
    const test::SignedInUser user;
    EXPECT_FALSE(helper.installForSignedInUsers(kFoo));
    EXPECT_THAT(helperProgram.calls(), IsEmpty());

    const test::SystemAccount system;
    EXPECT_TRUE(helper.installForSignedInUsers(kFoo));
    EXPECT_TRUE(helper.uninstallForSignedInUsers(kFoo));
    EXPECT_EQ(helperProgram.calls().at(0).arguments.at(0), L"--command=vivodInstallPackage");
    EXPECT_EQ(helperProgram.calls().at(1).arguments.at(0), L"--command=vivodUninstallPackage");

    helperProgram.behave({.exitCode = 8});
    EXPECT_FALSE(helper.uninstallForSignedInUsers(kFoo));
    EXPECT_FALSE(helper.installForSignedInUsers(kFoo));
    EXPECT_TRUE(log.has(L") because a higher version is already installed on machine."));
}
