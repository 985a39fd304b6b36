#include "platform/uwp/FelkoUWPHelper.h"

#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"
#include "platform/fs/DirectoryListing.h"
#include "platform/fs/FileUtils.h"
#include "platform/process/ProcessLaunch.h"
#include "platform/system/OSUtils.h"

namespace {

constexpr wchar_t kPowerShell[] = L"WindowsPowerShell\\v1.0\\Powershell.exe";
constexpr wchar_t kDism[] = L"Dism.exe";

/// Empty when the system folder is unknown: such a path starts nothing, where a bare name would be searched for.
std::wstring systemProgram(std::wstring_view name)
{
    const std::optional<std::wstring> folder = OSUtils::GetFolderPathForCSIDL(CSIDL_SYSTEM);
    return folder ? FileUtils::JoinPath(*folder, name) : L"";
}

/// A text in which PowerShell expands and runs nothing. It takes the typographic single quotes for plain ones.
std::wstring powerShellLiteral(std::wstring_view text)
{
    std::wstring literal = L"'";
    for (const wchar_t character : text) {
        const bool isQuote = character == L'\'' || (character >= L'\u2018' && character <= L'\u201B');
        literal.append(isQuote ? 2 : 1, character);
    }
    return literal + L"'";
}

struct PowerShellRun {
    std::wstring program;
    std::wstring argument;
    LaunchResult result;
};

PowerShellRun runPowerShell(const std::wstring& command)
{
    PowerShellRun run{systemProgram(kPowerShell), command};
    // PowerShell reads its arguments as script, where a double quote would end the protection of the literals.
    run.result = contains(command, L"\"") ? LaunchResult{.lastError = ERROR_INVALID_NAME}
                                          : ProcessUtils::LaunchProcess(run.program, {run.argument}, {.wait = true});
    return run;
}

/// The folders of a package are named "Name_Version_Architecture_ResourceId_PublisherId".
std::vector<std::wstring> installedFoldersOf(const std::wstring& packageName)
{
    const std::optional<std::wstring> programFiles = OSUtils::GetFolderPathForCSIDL(CSIDL_PROGRAM_FILES);
    const std::optional<std::wstring> drive =
        programFiles ? FileUtils::GetParentDirectory(*programFiles) : std::nullopt;
    if (packageName.empty() || !drive)
        return {};

    std::vector<std::wstring> names;
    const auto entries = listDirectory(FileUtils::JoinPath(*drive, L"Program Files\\WindowsApps"));
    for (const DirectoryEntry& entry : entries.value_or(std::vector<DirectoryEntry>())) {
        if (entry.isFolder() && startsWithNoCase(entry.name, packageName + L'_'))
            names.push_back(entry.name);
    }
    return names;
}

} // namespace

bool FelkoUWPHelper::provisionPackage(const std::wstring& addAppxXml)
{
    XMLParser parser;
    if (!parser.initWithXMLString(addAppxXml)) {
        kUwpLog.error(L"Invalid XML: %s", addAppxXml);
        return false;
    }

    std::wstring command = L"Add-ProvisionedAppxPackage -Online -PackagePath " +
                           powerShellLiteral(parser.getNodeForXQuery(L"/AddUWPAppx/Path").text());
    std::vector<std::wstring> dependencies;
    for (const XMLNode& dependency : parser.getNodeListForXQuery(L"/AddUWPAppx/UWPDependencies/UWPDependency"))
        dependencies.push_back(powerShellLiteral(dependency.child(L"Path").text()));
    if (!dependencies.empty())
        command += L" -DependencyPackagePath " + joinStrings(dependencies, L",");

    const auto [program, argument, result] = runPowerShell(command + L" -SkipLicense");
    if (!result) {
        kUwpLog.error(L"Failed to run DISM module to install app for logged of users with error code %ld. Command Line "
                      L": %s , POWERSHELL PATH:  %s",
                      result.lastError, argument, program);
        return false;
    }
    if (result.exitCode != 0) {
        kUwpLog.error(
            L"Failed to run DISM module to install app for logged of users with return code %ld. Please check "
            L"Windows events logs for more details",
            result.exitCode);
        return false;
    }
    kUwpLog.info(L"Successfully installed(provisioned) UWP app for logged-off and new users");
    return true;
}

bool FelkoUWPHelper::deprovisionPackage(const std::wstring& packageXml, bool allUsers)
{
    std::optional<PropertyMap> package = readPackage(packageXml);
    if (!package)
        return false;

    const std::wstring dism = systemProgram(kDism);
    for (const std::wstring& folder : installedFoldersOf((*package)[L"Name"])) {
        ProcessUtils::Arguments arguments = {L"/Online", L"/Remove-ProvisionedAppxPackage"};
        if (allUsers)
            arguments.emplace_back(L"/AllUsers");
        arguments.push_back(L"/PackageName:" + folder);

        const LaunchResult result = ProcessUtils::LaunchProcess(dism, arguments, {.wait = true});
        if (!result) {
            kUwpLog.error(L"Failed to run DISM at %s with error code %ld", dism, result.lastError);
            return false;
        }
        // Most of a package's folders belong to nothing that was provisioned.
        if (result.exitCode != 0)
            kUwpLog.warn(L"DISM did not remove the provisioning of %s: return code %ld", folder, result.exitCode);
    }
    return true;
}

bool FelkoUWPHelper::removeForAllUsers(const std::wstring& packageXml) const
{
    const std::optional<std::wstring> fullName =
        readPackage(packageXml) ? getPackageFullName(packageXml) : std::nullopt;
    if (!fullName)
        return false;

    const auto [program, argument, result] =
        runPowerShell(L"Remove-AppxPackage -AllUsers -Package " + powerShellLiteral(*fullName));
    if (!result) {
        kUwpLog.error(L"Failed to run %s to remove %s for all users with error code %ld", program, *fullName,
                      result.lastError);
        return false;
    }
    kUwpLog.info(L"Removal of %s for all users ended with return code %ld. Command Line : %s", *fullName,
                 result.exitCode, argument);
    return result.exitCode == 0;
}
