#include "platform/process/ProcessLaunch.h"

#include "core/ScopeExit.h"
#include "core/log/LogChannel.h"
#include "core/text/CommandLine.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessAccess.h"

#include <userenv.h>

#include <bit>
#include <set>

namespace ProcessUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"ProcessUtils"};

constexpr DWORD kRunAsUser = TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY;

/// Never one that reads as success.
LaunchResult failure(DWORD error = GetLastError())
{
    return {.lastError = error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE};
}

/// What the argument adds to the command line, its separating blank included.
std::wstring writeArgument(const std::wstring& argument, ArgumentQuoting quoting)
{
    if (quoting == ArgumentQuoting::Exact)
        return L' ' + commandLineArgument(argument);
    if (argument.empty())
        return {};
    return L' ' + (argument.starts_with(L'"') ? argument : commandLineArgument(argument));
}

std::optional<LaunchProcessInfo> describeLaunch(const std::wstring& program, const Arguments& arguments,
                                                const LaunchOptions& options)
{
    auto folder = FileUtils::GetParentDirectory(trim(program, L"\""));
    if (!folder) {
        SetLastError(ERROR_BAD_PATHNAME);
        return std::nullopt;
    }
    std::wstring commandLine = QuoteCommandPath(program);
    for (const std::wstring& argument : arguments)
        commandLine += writeArgument(argument, options.quoting);
    return LaunchProcessInfo{std::move(commandLine), std::move(*folder), options.wait, options.allowSetForeground};
}

/// `create` is one of the system's ways to start a process, given what all of them need.
template <typename Create>
LaunchResult launch(const LaunchProcessInfo& info, Create create)
{
    std::wstring commandLine = info.commandLine;
    STARTUPINFOW startup{.cb = sizeof startup};
    ChildProcess child;
    if (!create(commandLine.data(), info.workingDirectory.c_str(), &startup, child.put()))
        return failure();

    if (info.allowSetForeground)
        AllowSetForegroundWindow(child.id());
    return {.exitCode = info.waitForExit ? child.waitForExit() : 0};
}

DWORD ownerOf(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

HWND findUserWindow()
{
    HWND found = GetShellWindow();
    const WNDENUMPROC takeIfNotElevated = [](HWND window, LPARAM result) -> BOOL {
        if (IsProcessElevated(ownerOf(window)))
            return TRUE;
        *std::bit_cast<HWND*>(result) = window;
        return FALSE;
    };
    if (!found)
        EnumWindows(takeIfNotElevated, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::optional<DWORD> findUserProcess()
{
    if (const HWND window = findUserWindow(); !window)
        kLog.error(L"Privilege lowering failed! Could not get Shell window or any user window.\n");
    else if (const DWORD processId = ownerOf(window); processId == 0)
        kLog.error(L"Privilege lowering failed! Could not get process ID.\n");
    else
        return processId;
    SetLastError(kNoSignedInUser);
    return std::nullopt;
}

bool allowLaunchWithToken()
{
    if (const UniqueHandle own = openToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES); !own)
        kLog.error(L"Privilege lowering failed (openProcessToken currentprocess)! Error: %u \n", GetLastError());
    else if (!setPrivilege(own, SE_INCREASE_QUOTA_NAME, true))
        kLog.error(L"Privilege lowering failed (AdjustTokenPrivileges)! Error: %u \n", GetLastError());
    else
        return true;
    return false;
}

UniqueHandle primaryTokenOf(DWORD processId)
{
    constexpr DWORD kAccess = kRunAsUser | TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID;
    if (const UniqueHandle process = openProcess(processId, PROCESS_QUERY_INFORMATION); !process)
        kLog.error(L"Privilege lowering failed (openProcess desktop shell! Error: %u \n", GetLastError());
    else if (const UniqueHandle token = openToken(process.get(), TOKEN_DUPLICATE); !token)
        kLog.error(L"Privilege lowering failed! Error: %u \n", GetLastError());
    else if (UniqueHandle primary = duplicatePrimaryToken(token.get(), kAccess); !primary)
        kLog.error(L"Privilege lowering failed (duplicate token)! Error: %u \n", GetLastError());
    else
        return primary;
    return {};
}

LaunchResult LaunchWithShellToken(const LaunchProcessInfo& info)
{
    const auto shell = allowLaunchWithToken() ? findUserProcess() : std::nullopt;
    const UniqueHandle token = shell ? primaryTokenOf(*shell) : UniqueHandle();
    if (!token)
        return failure();

    const LaunchResult result = launch(info, [&](auto commandLine, auto folder, auto startup, auto child) {
        return CreateProcessWithTokenW(token.get(), 0, nullptr, commandLine, 0, nullptr, folder, startup, child);
    });
    if (!result)
        kLog.error(L"Privilege lowering failed PU_CreateProcessWithTokenW! Error: %u", result.lastError);
    return result;
}

LaunchResult launchAsUser(HANDLE token, const std::wstring& sid, const LaunchProcessInfo& info, const LogChannel& log)
{
    UniqueResource<void*, DestroyEnvironmentBlock> environment;
    if (!CreateEnvironmentBlock(environment.put(), token, FALSE)) {
        log.error(L"Failed to create environment block for user: %s", sid);
        return failure();
    }
    const UniqueHandle primary = duplicatePrimaryToken(token, kRunAsUser);
    if (!primary) {
        log.error(L"Failed to DuplicateToken for user %s. Error: %d \n", sid, GetLastError());
        return failure();
    }

    const LaunchResult result = launch(info, [&](auto commandLine, auto folder, auto startup, auto child) {
        return CreateProcessAsUserW(primary.get(), nullptr, commandLine, nullptr, nullptr, FALSE,
                                    CREATE_UNICODE_ENVIRONMENT, environment.get(), folder, startup, child);
    });
    if (!result)
        log.error(L"Failed to CreateProcessAsUser for user %s. Error: %d \n", sid, result.lastError);
    return result;
}

struct SignedInUser {
    UniqueHandle token;
    Logon logon;
};

std::optional<SignedInUser> userOfShell(DWORD processId)
{
    if (const UniqueHandle process = openProcess(processId, PROCESS_QUERY_INFORMATION); !process)
        kLog.error(L"Failed to OpenProcess. PID: %d Error: %d \n", processId, GetLastError());
    else if (UniqueHandle token = openToken(process.get(), TOKEN_DUPLICATE | TOKEN_QUERY); !token)
        kLog.error(L"Failed to OpenProcessToken. PID: %d Error: %d \n", processId, GetLastError());
    else if (auto logon = GetLogonFromToken(token.get()); !logon)
        kLog.error(L"Failed to GetLogonFromToken. PID: %d Error: %d \n", processId, GetLastError());
    else
        return SignedInUser{std::move(token), std::move(*logon)};
    return std::nullopt;
}

} // namespace

std::wstring QuoteCommandPath(std::wstring_view text)
{
    if (text.starts_with(L'"') || !contains(text, L" "))
        return std::wstring(text);
    // Unless they are doubled, trailing backslashes escape the closing quote.
    const std::wstring_view backslashes = text.substr(text.find_last_not_of(L'\\') + 1);
    return concat(L'"', text, backslashes, L'"');
}

LaunchResult LaunchProcess(const std::wstring& program, const Arguments& arguments, const LaunchOptions& options)
{
    const auto info = describeLaunch(program, arguments, options);
    if (!info)
        return failure();

    const LaunchResult result = launch(*info, [&](auto commandLine, auto folder, auto startup, auto child) {
        return CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, options.creationFlags, nullptr, folder,
                              startup, child);
    });
    if (!result)
        kLog.error(L"CreateProcess failed! Error: %u", result.lastError);
    return result;
}

LaunchResult LaunchProcessDeElevated(const std::wstring& program, const Arguments& arguments,
                                     const LaunchOptions& options)
{
    if (!IsProcessElevated()) {
        LaunchOptions direct = options;
        direct.creationFlags = 0;
        return LaunchProcess(program, arguments, direct);
    }

    kLog.info(L"Launching Process as DeElevated:%s \n", program);
    const auto info = describeLaunch(program, arguments, options);
    const LaunchResult result = info ? LaunchWithShellToken(*info) : failure();
    if (result)
        kLog.info(L"Launching Process as DeElevated :%s : SUCCESSFUL\n", program);
    return result;
}

std::optional<std::vector<UserLaunchResult>> LaunchProcessDeElevatedForAllSignedInUsers(const std::wstring& program,
                                                                                        const Arguments& arguments)
{
    if (!IsSystemProcess())
        kLog.error(L"LaunchProcessDeElevatedForAllSignedInUsers: Not running as a system process.");
    else if (const auto info = describeLaunch(program, arguments, {.wait = true}); !info)
        kLog.error(L"Failed to get parent directory for process path. Error: %d \n", GetLastError());
    else
        return LaunchForSignedInUsers(*info);
    return std::nullopt;
}

std::optional<std::vector<UserLaunchResult>> LaunchForSignedInUsers(const LaunchProcessInfo& info)
{
    const DebugPrivilegeHold privilege;

    std::vector<ProcessEntry> shells = listProcesses();
    if (shells.empty()) {
        kLog.error(L"Failed to get all running processes. Error: %d \n", GetLastError());
        return std::nullopt;
    }
    std::erase_if(shells, [](const ProcessEntry& process) { return !process.isShell(); });
    kLog.info(L"Signed-in users count: %d \n", static_cast<int>(shells.size()));

    std::vector<UserLaunchResult> results;
    std::set<std::wstring> served;
    for (const ProcessEntry& shell : shells) {
        const auto user = userOfShell(shell.id);
        if (!user || !served.insert(user->logon.sid).second)
            continue;
        if (auto result = LaunchProcessDeElevatedForUser(user->token.get(), user->logon, info))
            results.push_back(std::move(*result));
    }
    return results;
}

std::optional<UserLaunchResult> LaunchProcessDeElevatedForUser(HANDLE token, const Logon& user,
                                                               const LaunchProcessInfo& info,
                                                               yova::AbstractLogger* logger)
{
    const LogChannel log = kLog.through(logger);
    if (!token) {
        log.warn(L"Invalid arguments passed to LaunchProcessDeElevatedForUser.");
        return std::nullopt;
    }

    log.info(L"Launching Process as DeElevated %s for user:%s \n", info.commandLine, user.sid);
    const LaunchResult result = launchAsUser(token, user.sid, info, log);
    if (result)
        log.info(L"Launching Process as DeElevated :%s for user: %s SUCCESSFUL\n", info.commandLine, user.sid);
    return UserLaunchResult{user.userName, user.domainName, user.sid, result.lastError, result.exitCode};
}

} // namespace ProcessUtils
