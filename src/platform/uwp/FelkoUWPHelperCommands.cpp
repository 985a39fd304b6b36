#include "platform/uwp/FelkoUWPHelper.h"

#include "core/text/StringUtils.h"
#include "platform/fs/FileUtils.h"
#include "platform/process/ProcessLaunch.h"
#include "platform/system/OSUtils.h"

#include <algorithm>

namespace {

constexpr DWORD kExitInstalled = 5;

/// When the launch for the signed-in users is refused as a whole, it names no error.
constexpr int kUnknownError = -1;

/// One command of the helper program.
struct Command {
    const wchar_t* name;
    const wchar_t* purpose; ///< Completes "Failed to launch ... for".
    const wchar_t* action;  ///< Completes "failed to".
    DWORD successCode = 0;
};

constexpr Command kInstall{L"vivodInstallPackage", L"install UWP", L"install UWP app"};
constexpr Command kUninstall{L"vivodUninstallPackage", L"uninstall UWP", L"uninstall UWP app"};
constexpr Command kLaunch{L"vivodLaunchPackage", L"launch UWP", L"launch UWP app"};
constexpr Command kCheck{L"vivodIsPackageInstalledForCurrentUser", L"check install status of UWP",
                         L"check UWP install status", kExitInstalled};

/// A new name for a file that is shared with the helper program, and deleted with its owner.
class ExchangeFile {
public:
    ExchangeFile() : path_(FelkoUWPHelper::makeCommandFilePath().value_or(L"")) {}
    ExchangeFile(const ExchangeFile&) = delete;
    ExchangeFile& operator=(const ExchangeFile&) = delete;

    ~ExchangeFile()
    {
        if (exists())
            FileUtils::DeleteFileAtPath(path_, false);
    }

    const std::wstring& path() const noexcept { return path_; }
    bool exists() const { return !path_.empty() && FileUtils::PathExists(path_); }
    bool write(const std::wstring& text) const { return FileUtils::CreateFileWithContentAtPath(path_, text); }

private:
    std::wstring path_;
};

ProcessUtils::Arguments argumentsFor(const Command& command, const ExchangeFile& file)
{
    return {std::wstring(L"--command=") + command.name, L"--commandArgsXML=" + file.path()};
}

LaunchResult launchForShellUser(const std::wstring& program, const Command& command, const std::wstring& xml,
                                const ExchangeFile* errorFile = nullptr)
{
    const ExchangeFile file;
    if (!file.write(xml)) {
        const DWORD error = GetLastError();
        return {.lastError = error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT};
    }
    ProcessUtils::Arguments arguments = argumentsFor(command, file);
    if (errorFile)
        arguments.push_back(L"--errorFile=" + errorFile->path());
    return ProcessUtils::LaunchProcessDeElevated(program, arguments, {.wait = true});
}

void logNotStarted(const std::wstring& program, const Command& command, const std::wstring& xml, std::int64_t error)
{
    kUwpLog.error(L"Failed to launch jvhelper exe at %s for %s with xml %s with error code %ld", program,
                  command.purpose, xml, error);
}

bool runForShellUser(const std::wstring& program, const Command& command, const std::wstring& xml)
{
    const LaunchResult result = launchForShellUser(program, command, xml);
    if (!result) {
        logNotStarted(program, command, xml, result.lastError);
        return false;
    }
    if (result.exitCode != command.successCode) {
        kUwpLog.error(L"duzovazu exe at %s failed to %s with xml %s with error code %ld", program, command.action, xml,
                      result.exitCode);
        return false;
    }
    return true;
}

bool runForSignedInUsers(const std::wstring& program, const Command& command, const std::wstring& xml)
{
    const ExchangeFile file;
    std::optional<std::vector<UserLaunchResult>> results;
    if (file.write(xml))
        results = ProcessUtils::LaunchProcessDeElevatedForAllSignedInUsers(program, argumentsFor(command, file));
    if (!results) {
        logNotStarted(program, command, xml, kUnknownError);
        return false;
    }

    const auto failed = std::ranges::find_if(
        *results, [](const UserLaunchResult& user) { return user.lastError != ERROR_SUCCESS || user.exitCode != 0; });
    if (failed == results->end())
        return true;

    if (&command == &kInstall && failed->exitCode == UwpInstallResult::kHigherVersionInstalled)
        kUwpLog.error(L"duzovazu exe at %s failed to install UWP app with xml %s with error code %ld for user(%s / %s) "
                      L"because a higher version is already installed on machine.",
                      program, xml, failed->exitCode, failed->domainName, failed->userName);
    else
        kUwpLog.error(L"duzovazu exe at %s failed to %s with xml %s with error code %ld for user (%s/%s)", program,
                      command.action, xml, failed->lastError != ERROR_SUCCESS ? failed->lastError : failed->exitCode,
                      failed->domainName, failed->userName);
    return false;
}

} // namespace

std::optional<std::wstring> FelkoUWPHelper::makeCommandFilePath(const std::wstring& folder)
{
    std::wstring parent = folder;
    if (parent.empty()) {
        const std::optional<std::wstring> sharedData = OSUtils::GetFolderPathForCSIDL(CSIDL_COMMON_APPDATA);
        if (!sharedData)
            return std::nullopt;
        parent = FileUtils::JoinPath(*sharedData, L"Zerva\\Installer");
        FileUtils::CreateDirectoryAtPath(parent);
    }
    return FileUtils::JoinPath(parent, StringUtils::CreateGUIDString());
}

bool FelkoUWPHelper::installForSignedInUsers(const std::wstring& addAppxXml) const
{
    return runForSignedInUsers(helperProgramPath_, kInstall, addAppxXml);
}

bool FelkoUWPHelper::uninstallForSignedInUsers(const std::wstring& packageXml) const
{
    return runForSignedInUsers(helperProgramPath_, kUninstall, packageXml);
}

bool FelkoUWPHelper::uninstallPackage(const std::wstring& packageXml) const
{
    return runForShellUser(helperProgramPath_, kUninstall, packageXml);
}

bool FelkoUWPHelper::launchPackage(const std::wstring& packageXml) const
{
    return runForShellUser(helperProgramPath_, kLaunch, packageXml);
}

bool FelkoUWPHelper::isPackageInstalledForCurrentUser(const std::wstring& packageXml) const
{
    return runForShellUser(helperProgramPath_, kCheck, packageXml);
}

UwpInstallResult FelkoUWPHelper::installPackage(const std::wstring& addAppxXml) const
{
    const ExchangeFile errorFile;
    const LaunchResult launch = launchForShellUser(helperProgramPath_, kInstall, addAppxXml, &errorFile);
    if (!launch) {
        kUwpLog.error(L"Failed to launch jvhelper exe at %s for install UWP with error code %ld", helperProgramPath_,
                      launch.lastError);
        return {UwpInstallResult::kNotStarted,
                L"failed to launch duzovazu.exe (delevated) for installing UWP appx with error code " +
                    std::to_wstring(launch.lastError)};
    }

    UwpInstallResult result{launch.exitCode};
    if (result.succeeded())
        return result;
    if (errorFile.exists())
        result.errorText = FileUtils::ReadFileContent(errorFile.path()).value_or(L"");

    if (result.exitCode == UwpInstallResult::kHigherVersionInstalled)
        kUwpLog.error(L"duzovazu exe at %s failed to install UWP app with error code %ld because a higher version is "
                      L"already installed on machine.",
                      helperProgramPath_, result.exitCode);
    else
        kUwpLog.error(L"duzovazu exe at %s failed to install UWP app with error code %ld - OS Message: %s",
                      helperProgramPath_, result.exitCode, result.errorText);
    return result;
}
