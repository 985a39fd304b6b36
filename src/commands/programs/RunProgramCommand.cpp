#include "commands/programs/RunProgramCommand.h"

#include "commands/manifest/RecordBuilder.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/process/ProcessLaunch.h"
#include "platform/system/OSUtils.h"

namespace JV {
namespace {

/// The older deployment engine tells why it failed only in a file that it is told the name of.
constexpr std::wstring_view kOlderEngineSetup = L"\\Yova\\Drelo\\Harnow\\Setup.exe";

std::wstring newReportPath()
{
    const auto folder = OSUtils::GetTempFolderPath();
    return folder ? FileUtils::JoinPath(*folder, StringUtils::CreateGUIDString()) : std::wstring();
}

std::optional<std::wstring> takeReport(const std::wstring& path)
{
    if (path.empty() || !FileUtils::PathExists(path))
        return std::nullopt;
    std::wstring report = FileUtils::ReadFileText(path).value_or(L"");
    FileUtils::DeleteFileAtPath(path, true);
    return report;
}

/// Without a signed-in user nothing was tried, so only the file itself can tell.
bool isMissing(const std::wstring& program)
{
    return !FileUtils::PathExists(program) || FileUtils::IsDirectory(program);
}

} // namespace

RunProgramCommand::RunProgramCommand(ProgramEntry program, std::wstring uninstallXml)
    : JVCommand(L"RunProgramCommand", CommandKind::RunProgram), program_(std::move(program)),
      uninstallXml_(std::move(uninstallXml))
{
}

CommandResult RunProgramCommand::execute()
{
    if (program_.path.empty())
        return CommandResult::Success;

    std::vector<std::wstring> arguments = program_.arguments;
    std::wstring reportPath;
    if (contains(program_.path, kOlderEngineSetup)) {
        reportPath = newReportPath();
        arguments.push_back(L"--analyticsFilePath=" + reportPath);
    }

    const auto exitCode = run(arguments);
    const auto report = takeReport(reportPath);
    if (!exitCode)
        return CommandResult::ProgramFailed;

    log().debug(L"Completed program \"%s\": ExitCode: %d", program_.path, *exitCode);
    if (program_.successExitCodes.empty() || program_.successExitCodes.contains(static_cast<std::int32_t>(*exitCode)))
        return CommandResult::Success;

    details().objectPath = program_.path;
    details().errorText = StringUtils::ToString(*exitCode);
    if (report)
        details().processInfo = *report;
    log().warn(L"Program \"%s\" failed with exit code: %d", program_.path, *exitCode);
    return CommandResult::ProgramFailed;
}

/// Answers the exit code. A program for the signed-in user counts as having exited with 0 when there is no such user,
/// unless it could not have run anyway; any other failed start is the command's failure.
std::optional<DWORD> RunProgramCommand::run(const std::vector<std::wstring>& arguments)
{
    log().debug(L"Running program \"%s\"", program_.path);
    for (const std::wstring& argument : arguments)
        log().debug(L"Argument: %s", argument);

    const auto launch = program_.runInUserMode ? ProcessUtils::LaunchProcessDeElevated : ProcessUtils::LaunchProcess;
    const LaunchResult result = launch(program_.path, arguments, {.wait = true, .creationFlags = CREATE_NO_WINDOW});
    if (result)
        return result.exitCode;

    details().objectPath = program_.path;
    details().errorText = StringUtils::ToString(result.lastError);
    log().warn(L"Unable to run program \"%s\"", program_.path);
    if (program_.runInUserMode && result.lastError == ProcessUtils::kNoSignedInUser && !isMissing(program_.path))
        return 0;
    return std::nullopt;
}

std::wstring RunProgramCommand::getRepairXml() const
{
    if (program_.path.empty())
        return {};

    RecordBuilder command(L"InstallCommand");
    command.flag(L"runInUserMode", program_.runInUserMode)
        .flag(L"isThirdParty", program_.isThirdParty)
        .child(L"Path", program_.path);
    if (!program_.arguments.empty()) {
        RecordBuilder arguments(L"Arguments");
        for (const std::wstring& argument : program_.arguments)
            arguments.child(L"Argument", argument);
        command.child(arguments);
    }
    if (!program_.successExitCodes.empty()) {
        RecordBuilder codes(L"SuccessExitCodes");
        for (const std::int32_t code : program_.successExitCodes)
            codes.child(L"ExitCode", intToWString(code));
        command.child(codes);
    }
    return RecordBuilder(L"RunProgram").child(command).xml();
}

} // namespace JV
