#include "commands/ManifestTest.h"

#include "commands/programs/RunProgramCommand.h"
#include "core/FileIO.h"
#include "platform/system/OSUtils.h"
#include "support/Desktop.h"

using namespace test;
using namespace testing;
using JV::RunProgramCommand;

namespace {

class Programs : public ManifestTest {
protected:
    std::vector<std::vector<std::wstring>> argumentsOfCalls() const
    {
        std::vector<std::vector<std::wstring>> arguments;
        for (const RecordedCall& call : program.calls())
            arguments.push_back(call.arguments);
        return arguments;
    }

    Recorder program;
    const std::wstring hook = program.installAt(installed(L"hook.exe"));
};

std::wstring hookElement(std::wstring_view tag, std::wstring_view argument, std::wstring_view attributes = {})
{
    return concat(L"<", tag, L" ", attributes, L"><Path>[INSTALLDIR]\\hook.exe</Path><Arguments><Argument>", argument,
                  L"</Argument><Argument>a &amp; b</Argument></Arguments><SuccessExitCodes><ExitCode>3010</ExitCode>"
                  L"<ExitCode>0</ExitCode><ExitCode>0</ExitCode></SuccessExitCodes></",
                  tag, L">");
}

std::wstring runProgram(std::wstring_view children)
{
    return concat(L"<RunProgram>", children, L"</RunProgram>");
}

TEST_F(Programs, EachRunsAtItsOwnTime)
{
    install({}, runProgram(L"<!-- first -->" + hookElement(L"InstallCommand", L"[INSTALLDIR]") + L"<!-- second -->" +
                           hookElement(L"UninstallCommand", L"")) +
                    runProgram(hookElement(L"UninstallCommand", L"x\" \"--ev\til")) + runProgram(L"") +
                    runProgram(hookElement(L"InstallCommand", L"   ") + hookElement(L"UninstallCommand", L" \t ")) +
                    hookElement(L"UninstallCommand", L"never"));
    repair();
    uninstall();

    EXPECT_THAT(argumentsOfCalls(), ElementsAre(ElementsAre(installDir, L"a & b"), ElementsAre(L"   ", L"a & b"),
                                                ElementsAre(installDir, L"a & b"), ElementsAre(L"   ", L"a & b"),
                                                ElementsAre(L"", L"a & b"), ElementsAre(L"x\" \"--ev\til", L"a & b"),
                                                ElementsAre(L" \t ", L"a & b")));
}

TEST_F(Programs, TheExitCodeIsJudgedByTheSuccessList)
{
    const struct {
        DWORD exitCode;
        std::set<std::int32_t> successCodes;
        CommandResult result;
        const wchar_t* errorText;
    } cases[] = {
        {3, {}, CommandResult::Success, L"NA"},
        {3, {0, 3}, CommandResult::Success, L"NA"},
        {0xFFFFFFFF, {-1}, CommandResult::Success, L"NA"},
        {0xFFFFFFFF, {0}, CommandResult::ProgramFailed, L"4294967295"},
    };
    for (const auto& [exitCode, successCodes, result, errorText] : cases) {
        program.behave({.exitCode = exitCode});
        RunProgramCommand command({.path = hook, .successExitCodes = successCodes});
        EXPECT_EQ(command.execute(), result) << exitCode;
        EXPECT_EQ(command.getErrorDetails().errorText, errorText);
    }
}

TEST_F(Programs, OnlyTheLackOfASignedInUserExcusesAProgramThatDoesNotStart)
{
    const auto run = [](const std::wstring& path, bool runInUserMode) {
        return RunProgramCommand({.path = path, .runInUserMode = runInUserMode}).execute();
    };
    EXPECT_EQ(run(hook, true), CommandResult::Success);
    EXPECT_EQ(run(installed(L"missing.exe"), true), CommandResult::ProgramFailed);
    EXPECT_THAT(program.calls(), IsEmpty());

    const ShellWindow shell;
    EXPECT_EQ(run(hook, true), CommandResult::Success);
    EXPECT_THAT(program.calls(), SizeIs(1));
    {
        // Windows answers a sharing violation; Wine, that the file is missing.
        const UniqueFile held = openForReading(hook, 0);
        RunProgramCommand locked({.path = hook, .runInUserMode = true});
        EXPECT_EQ(locked.execute(), CommandResult::ProgramFailed);
        EXPECT_THAT(locked.getErrorDetails().errorText, AnyOf(L"32", L"2"));
    }
    for (const bool runInUserMode : {false, true}) {
        RunProgramCommand missing({.path = installed(L"missing.exe"), .runInUserMode = runInUserMode});
        EXPECT_EQ(missing.execute(), CommandResult::ProgramFailed);
        EXPECT_EQ(missing.getErrorDetails().objectPath, installed(L"missing.exe"));
        EXPECT_NE(missing.getErrorDetails().errorText, L"NA");
        EXPECT_EQ(run(writeFile(installed(L"text.exe"), "not a program"), runInUserMode), CommandResult::ProgramFailed);
    }
}

TEST_F(Programs, ARepairRunsAProgramAsTheInstallDid)
{
    const RunProgramCommand command({L"C:\\a.exe", {L"<x>"}, {-1, 2}, true, true});
    XMLParser record;
    ASSERT_TRUE(record.initWithXMLString(command.getRepairXml()));

    const auto read = readRunProgramElement(record.getRootNode().child(L"InstallCommand"), properties);
    EXPECT_THAT(read, Optional(FieldsAre(L"C:\\a.exe", ElementsAre(L"<x>"), ElementsAre(-1, 2), true, true)));
    EXPECT_EQ(RunProgramCommand({L"a"}).getRepairXml(),
              L"<RunProgram><InstallCommand><Path>a</Path></InstallCommand></RunProgram>");
}

TEST_F(Programs, TheOlderEnginesReportIsTakenAndNeverLeftBehind)
{
    constexpr std::wstring_view kOption = L"--analyticsFilePath=";
    const std::wstring setup = program.installAt(root / L"Yova\\Drelo\\Harnow\\Setup.exe");

    for (const auto& [exitCode, processInfo] : {std::pair{0UL, L"NA"}, std::pair{7UL, L"disk\r\non fire\n"}}) {
        program.behave(
            {.exitCode = exitCode, .writeToArgument = std::wstring(kOption), .content = "disk\r\non fire\n"});
        RunProgramCommand command({.path = setup, .successExitCodes = {0}});
        command.execute();

        const std::vector<std::wstring> arguments = program.calls().back().arguments;
        ASSERT_THAT(arguments, SizeIs(1));
        EXPECT_TRUE(arguments[0].starts_with(concat(kOption, *OSUtils::GetTempFolderPath(), L"{")));
        EXPECT_FALSE(exists(arguments[0].substr(kOption.size())));
        EXPECT_EQ(command.getErrorDetails().processInfo, processInfo);
        EXPECT_FALSE(contains(command.getRepairXml(), kOption));
    }
}

TEST_F(Programs, ASkippedInstallerIsPreservedWithinItsFolder)
{
    const std::wstring element = runProgram(hookElement(L"InstallCommand", L"/quiet", L"isThirdParty='true'"));
    const std::wstring installers = *OSUtils::GetMakerCommonFilesX86Folder() + L"\\Installers";
    ASSERT_EQ(generateElements(element), CommandResult::Success);
    EXPECT_THAT(commands, SizeIs(1));

    properties.setProperties({{L"SkipThirdParty", L"true"}, {L"sapcode", L"SMPL"}});
    for (const wchar_t* const name : {L"..", L"..\\..\\a", L"a/b", L"C:a"}) {
        properties.setProperty(L"name", name);
        EXPECT_EQ(generateElements(element), CommandResult::SourceMissing) << name;
    }
    EXPECT_FALSE(exists(installers));

    properties.setProperty(L"name", L"Sample App");
    EXPECT_EQ(generateElements(element), CommandResult::Success);
    EXPECT_THAT(commands, IsEmpty());
    EXPECT_TRUE(readTree(installers + L"\\ThirdParty\\SMPL\\Sample App") ==
                (FileTree{{L"commands.txt", "CommandLineArguments: /quiet a & b \nSuccessExitCodes: 0 3010 "},
                          {L"hook.exe", program.image()}}));

    EXPECT_EQ(generateStored(hookElement(L"UninstallCommand", L"/remove", L"isThirdParty='true'")),
              CommandResult::Success);
    EXPECT_THAT(commands, IsEmpty());

    removeTree(hook);
    EXPECT_EQ(generateElements(element), CommandResult::CopyFailed);
}

} // namespace
