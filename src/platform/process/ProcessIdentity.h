#pragma once

#include "core/Win32.h"
#include "core/log/AbstractLogger.h"

#include <optional>
#include <string>

struct Logon {
    std::wstring userName;
    std::wstring domainName;
    std::wstring sid;
};

/// Who a process or a thread runs as.
namespace ProcessUtils {

/// 0 means this process. One that may not even be asked counts as elevated.
bool IsProcessElevated(DWORD processId = 0);

/// Answers for the user whom the calling thread impersonates, if it does.
bool IsSystemProcess(yova::AbstractLogger* logger = nullptr);

std::optional<Logon> GetLogonFromToken(HANDLE token);

/// For the whole process, and without counting. True also when the process does not hold the privilege.
bool EnableDebugPrivilege(bool enable);

/// The debug privilege for the length of a scope. It belongs to the whole process, so the holds of all threads are
/// counted: only the last one to end may switch it off, and none switches it off under another.
class [[nodiscard]] DebugPrivilegeHold {
public:
    enum class AtEnd {
        SwitchOff,
        LeaveOn, ///< For those that have always left the privilege on.
    };

    explicit DebugPrivilegeHold(AtEnd atEnd = AtEnd::SwitchOff) noexcept;
    DebugPrivilegeHold(const DebugPrivilegeHold&) = delete;
    DebugPrivilegeHold& operator=(const DebugPrivilegeHold&) = delete;
    ~DebugPrivilegeHold();

private:
    AtEnd atEnd_;
};

/// 0 when no session is active.
DWORD GetActiveUserSessionID(yova::AbstractLogger* logger = nullptr);

/// True when the calling thread now impersonates the user of the active session's shell. Only then must it revert.
bool changeThreadContextToExplorerContext(yova::AbstractLogger* logger = nullptr);
bool revertThreadContextToProcessContext(yova::AbstractLogger* logger = nullptr);

/// The two above for the length of a scope, on one thread. Where the change fails, the thread stays who it was.
class [[nodiscard]] ExplorerContext {
public:
    explicit ExplorerContext(yova::AbstractLogger* logger = nullptr);
    ExplorerContext(const ExplorerContext&) = delete;
    ExplorerContext& operator=(const ExplorerContext&) = delete;
    ~ExplorerContext();

    bool isImpersonating() const noexcept { return impersonating_; }

private:
    yova::AbstractLogger* logger_;
    bool impersonating_;
};

} // namespace ProcessUtils
