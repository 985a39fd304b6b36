#include "commands/programs/ThirdPartyInstallers.h"

#include "core/Win32.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/OSUtils.h"

namespace {

/// Empty also when a property would lead out of the folder.
std::optional<std::wstring> preserveFolder(const JVProperty& properties)
{
    const auto makerFolder = OSUtils::GetMakerCommonFilesX86Folder();
    if (!makerFolder)
        return std::nullopt;

    std::wstring folder = FileUtils::JoinPath(*makerFolder, L"Installers\\ThirdParty");
    for (const wchar_t* const property : {L"sapcode", L"name"}) {
        const std::wstring& component = properties.getProperty(property);
        if (component.empty())
            continue;
        if (!FileUtils::IsPlainName(component))
            return std::nullopt;
        folder = FileUtils::JoinPath(folder, component);
    }
    return folder;
}

std::wstring describe(const ProgramEntry& program)
{
    std::wstring text = L"CommandLineArguments: ";
    for (const std::wstring& argument : program.arguments)
        text += argument + L' ';
    text += L"\nSuccessExitCodes: ";
    for (const std::int32_t code : program.successExitCodes)
        text += intToWString(code) + L' ';
    return text;
}

} // namespace

CommandResult preserveThirdPartyInstaller(const ProgramEntry& program, const JVProperty& properties)
{
    const auto folder = preserveFolder(properties);
    if (!folder || !FileUtils::CreateDirectoryAtPath(*folder))
        return CommandResult::SourceMissing;
    if (!FileUtils::CopyFileToFolder(program.path, *folder))
        return CommandResult::CopyFailed;

    const std::wstring description = FileUtils::JoinPath(*folder, L"commands.txt");
    FileUtils::DeleteFileAtPath(description, true);
    return FileUtils::CreateFileWithContentAtPath(description, describe(program)) ? CommandResult::Success
                                                                                  : CommandResult::CopyFailed;
}
