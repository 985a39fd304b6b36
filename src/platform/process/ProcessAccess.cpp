#include "platform/process/ProcessAccess.h"

#include "core/text/Strings.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>

namespace {

constexpr DWORD kLongestPath = 32768;
constexpr std::size_t kMostModules = 8000;

} // namespace

bool ProcessEntry::isShell() const noexcept
{
    return equalsNoCase(imageName, L"explorer.exe");
}

UniqueHandle takeProcessSnapshot()
{
    return UniqueHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
}

std::vector<ProcessEntry> listProcesses(const UniqueHandle& snapshot)
{
    std::vector<ProcessEntry> processes;
    PROCESSENTRY32W entry{.dwSize = sizeof entry};
    for (bool more = snapshot && Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
        processes.push_back({entry.th32ProcessID, entry.szExeFile});
    return processes;
}

UniqueHandle openProcess(DWORD id, DWORD access)
{
    return UniqueHandle(OpenProcess(access, FALSE, id));
}

UniqueHandle openToken(HANDLE process, DWORD access)
{
    HANDLE token = nullptr;
    return UniqueHandle(OpenProcessToken(process, access, &token) ? token : nullptr);
}

UniqueHandle duplicatePrimaryToken(HANDLE token, DWORD access)
{
    HANDLE primary = nullptr;
    return UniqueHandle(
        DuplicateTokenEx(token, access, nullptr, SecurityImpersonation, TokenPrimary, &primary) ? primary : nullptr);
}

bool setPrivilege(const UniqueHandle& token, const wchar_t* name, bool enable)
{
    TOKEN_PRIVILEGES privileges{.PrivilegeCount = 1};
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    return token && LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid) &&
           AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
}

std::optional<std::wstring> imagePathOf(const UniqueHandle& process)
{
    // The system counts the buffer in 16-bit bytes, so the largest size would wrap round.
    DWORD length = kLongestPath - 1;
    std::wstring path(length, L'\0');
    if (!process || !QueryFullProcessImageNameW(process.get(), 0, path.data(), &length))
        return std::nullopt;
    return path.substr(0, length);
}

std::vector<std::wstring> modulePathsOf(const UniqueHandle& process)
{
    std::vector<HMODULE> modules(kMostModules);
    DWORD bytes = 0;
    if (!process ||
        !EnumProcessModulesEx(process.get(), modules.data(), kMostModules * sizeof(HMODULE), &bytes, LIST_MODULES_ALL))
        return {};
    modules.resize(std::min(kMostModules, bytes / sizeof(HMODULE)));

    std::vector<std::wstring> paths;
    std::wstring buffer(kLongestPath - 1, L'\0');
    for (const HMODULE module : modules) {
        if (const DWORD length = GetModuleFileNameExW(process.get(), module, buffer.data(), kLongestPath - 1))
            paths.push_back(buffer.substr(0, length));
    }
    return paths;
}
