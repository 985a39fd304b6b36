#include "platform/process/ProcessIdentity.h"

#include "core/log/LogChannel.h"
#include "core/sync/NamedLock.h"
#include "platform/process/ProcessAccess.h"

#include <lmcons.h>
#include <sddl.h>
#include <wtsapi32.h>

#include <algorithm>
#include <cstdio>
#include <span>

namespace ProcessUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"ProcessUtils"};

constexpr DWORD kNameSize = UNLEN + 1;

NamedLock debugPrivilegeLock{L"DebugPrivilege"};
int debugPrivilegeHolds = 0; ///< Under debugPrivilegeLock.

/// Empty on failure.
std::vector<std::byte> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind)
{
    DWORD size = 0;
    if (!token || GetTokenInformation(token, kind, nullptr, 0, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return {};
    std::vector<std::byte> information(size);
    if (!GetTokenInformation(token, kind, information.data(), size, &size))
        return {};
    return information;
}

bool isAdministrator(HANDLE process)
{
    const auto information = tokenInformation(openToken(process, TOKEN_QUERY).get(), TokenGroups);
    if (information.empty())
        return false;

    // A filtered token has the group too, but only for denials.
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(information.data());
    return std::ranges::any_of(std::span(groups->Groups, groups->GroupCount), [](const SID_AND_ATTRIBUTES& group) {
        return IsWellKnownSid(group.Sid, WinBuiltinAdministratorsSid) && (group.Attributes & SE_GROUP_ENABLED);
    });
}

std::optional<Logon> lookUpAccount(PSID sid)
{
    wchar_t name[kNameSize]{};
    wchar_t domain[kNameSize]{};
    DWORD nameSize = kNameSize;
    DWORD domainSize = kNameSize;
    SID_NAME_USE use{};
    if (!LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return std::nullopt;
    return Logon{name, domain};
}

std::optional<DWORD> findShellOfSession(DWORD session, const LogChannel& log)
{
    const UniqueHandle snapshot = takeProcessSnapshot();
    if (!snapshot) {
        log.error(L"In changeThreadContextToExplorerContext. Standard user.Unable to get list of processes. "
                  L"ErrorCode:(%d).",
                  GetLastError());
        return std::nullopt;
    }
    const std::vector<ProcessEntry> processes = listProcesses(snapshot);
    if (processes.empty()) {
        log.error(L"In changeThreadContextToExplorerContext. Standard user. Unable to initialize first process. "
                  L"ErrorCode:(%d).",
                  GetLastError());
        return std::nullopt;
    }

    for (const ProcessEntry& process : processes) {
        DWORD itsSession = 0;
        if (process.isShell() && ProcessIdToSessionId(process.id, &itsSession) && itsSession == session)
            return process.id;
    }
    log.error(L"In changeThreadContextToExplorerContext. Unable to find explorer processID");
    return std::nullopt;
}

bool impersonateUserOf(DWORD processId, const LogChannel& log)
{
    if (const UniqueHandle own = openToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES); !own)
        log.error(L"In changeThreadContextToExplorerContext. Unable to open process token. ErrorCode:(%d).",
                  GetLastError());
    else if (!setPrivilege(own, SE_INCREASE_QUOTA_NAME, true))
        log.error(L"In changeThreadContextToExplorerContext. Unable to adjust token privileges. ErrorCode:(%d).",
                  GetLastError());
    else if (const UniqueHandle process = openProcess(processId, PROCESS_QUERY_INFORMATION); !process)
        log.error(L"In changeThreadContextToExplorerContext. Cant open process handle. ErrorCode:(%d).",
                  GetLastError());
    else if (const UniqueHandle token = openToken(process.get(), TOKEN_DUPLICATE | TOKEN_QUERY); !token)
        log.error(L"In changeThreadContextToExplorerContext. Cant open processToken. ErrorCode:(%d).", GetLastError());
    else if (!ImpersonateLoggedOnUser(token.get()))
        log.error(L"In changeThreadContextToExplorerContext. Cant ImpersonateLoggedOnUser. ErrorCode:(%d).",
                  GetLastError());
    else
        return true;
    return false;
}

} // namespace

bool IsProcessElevated(DWORD processId)
{
    if (processId == 0)
        return isAdministrator(GetCurrentProcess());
    const UniqueHandle process = openProcess(processId, PROCESS_QUERY_INFORMATION);
    return process ? isAdministrator(process.get()) : GetLastError() == ERROR_ACCESS_DENIED;
}

bool IsSystemProcess(yova::AbstractLogger* logger)
{
    const LogChannel log = kLog.through(logger);
    UniqueLocal<PSID> sid;
    const auto system = ConvertStringSidToSidW(L"S-1-5-18", sid.put()) ? lookUpAccount(sid.get()) : std::nullopt;
    if (!system) {
        log.error(L"IsSystemProcess: LookupAccountSid Error %u\n", GetLastError());
        return false;
    }

    wchar_t ownName[kNameSize]{};
    DWORD size = kNameSize;
    if (!GetUserNameW(ownName, &size)) {
        log.error(L"IsSystemProcess: GetUserName Error %u\n", GetLastError());
        return false;
    }
    log.trace(L"IsSystemProcess: got user name from SYSTEM sid = %s", system->userName);
    return system->userName == ownName;
}

std::optional<Logon> GetLogonFromToken(HANDLE token)
{
    const auto information = tokenInformation(token, TokenUser);
    if (information.empty())
        return std::nullopt;

    const PSID sid = reinterpret_cast<const TOKEN_USER*>(information.data())->User.Sid;
    auto logon = lookUpAccount(sid);
    if (!logon) {
        if (const LastErrorGuard keepLastError; GetLastError() != ERROR_NONE_MAPPED) {
            kLog.error(L"LookupAccountSid Error %u\n", GetLastError());
            std::printf("LookupAccountSid Error %lu\n", GetLastError());
        }
        return std::nullopt;
    }

    UniqueLocal<wchar_t*> text;
    if (!ConvertSidToStringSidW(sid, text.put())) {
        kLog.error(L"ConvertSidToStringSid Error %u\n", GetLastError());
        return std::nullopt;
    }
    logon->sid = text.get();
    return logon;
}

bool EnableDebugPrivilege(bool enable)
{
    return setPrivilege(openToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES), SE_DEBUG_NAME, enable);
}

DebugPrivilegeHold::DebugPrivilegeHold(AtEnd atEnd) noexcept : atEnd_(atEnd)
{
    const NamedLockGuard guard(debugPrivilegeLock);
    ++debugPrivilegeHolds;
    EnableDebugPrivilege(true);
}

DebugPrivilegeHold::~DebugPrivilegeHold()
{
    const NamedLockGuard guard(debugPrivilegeLock);
    if (--debugPrivilegeHolds == 0 && atEnd_ == AtEnd::SwitchOff)
        EnableDebugPrivilege(false);
}

DWORD GetActiveUserSessionID(yova::AbstractLogger* logger)
{
    const LogChannel log = kLog.through(logger);
    UniqueResource<WTS_SESSION_INFOW*, WTSFreeMemory> list;
    DWORD count = 0;
    DWORD id = 0;
    if (WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, list.put(), &count)) {
        const std::span sessions(list.get(), count);
        if (const auto active = std::ranges::find(sessions, WTSActive, &WTS_SESSION_INFOW::State);
            active != sessions.end())
            id = active->SessionId;
    } else {
        log.error(L"In ProcessUtils::GetActiveUserSessionID. Error in WTSEnumerateSessions %d", GetLastError());
    }
    log.trace(L"In ProcessUtils::GetActiveUserSessionID. activeUserSessionID %d", id);
    return id;
}

bool changeThreadContextToExplorerContext(yova::AbstractLogger* logger)
{
    if (!IsUserAnAdmin() && !IsSystemProcess(logger))
        return false;
    const LogChannel log = kLog.through(logger);
    const auto shell = findShellOfSession(GetActiveUserSessionID(logger), log);
    return shell && impersonateUserOf(*shell, log);
}

bool revertThreadContextToProcessContext(yova::AbstractLogger* logger)
{
    if (RevertToSelf())
        return true;
    kLog.through(logger).error(L"In revertThreadContextToProcessContext. Cant RevertToSelf. ErrorCode:(%d).",
                               GetLastError());
    return false;
}

ExplorerContext::ExplorerContext(yova::AbstractLogger* logger)
    : logger_(logger), impersonating_(changeThreadContextToExplorerContext(logger))
{
}

ExplorerContext::~ExplorerContext()
{
    const LastErrorGuard keepLastError;
    if (impersonating_)
        revertThreadContextToProcessContext(logger_);
}

} // namespace ProcessUtils
