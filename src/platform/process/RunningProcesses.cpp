#include "platform/process/RunningProcesses.h"

#include "core/ScopeExit.h"
#include "core/log/LogChannel.h"
#include "core/sync/Clock.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/process/ProcessAccess.h"
#include "platform/process/ProcessIdentity.h"
#include "platform/system/Wow64.h"

#include <tlhelp32.h>

#include <algorithm>
#include <bit>
#include <span>

namespace ProcessUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"ProcessUtils"};

constexpr UINT kKilledExitCode = 9;
constexpr std::chrono::milliseconds kTimeToEnd = 5s;
constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

struct Translation {
    LANGID language;
    WORD codePage;
};

std::optional<std::wstring> versionText(const std::vector<std::byte>& resource, const wchar_t* key, LANGID language)
{
    Translation* translations = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(resource.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &size))
        return std::nullopt;

    std::optional<std::wstring> text;
    for (const Translation& translation : std::span(translations, size / sizeof(Translation))) {
        const std::wstring query =
            StringUtils::FormatString(L"\\StringFileInfo\\%04x%04x\\%s", language, translation.codePage, key);
        wchar_t* value = nullptr;
        UINT length = 0;
        if (translation.language == language &&
            VerQueryValueW(resource.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && length > 0)
            text.emplace(value, wcsnlen(value, length));
    }
    return text;
}

std::optional<RunningProcessInfo> describe(const ProcessEntry& entry)
{
    const UniqueHandle process = openProcess(entry.id, kInspectProcess);
    if (equalsNoCase(entry.imageName, L"rundll32.exe")) {
        for (const std::wstring& module : modulePathsOf(process)) {
            if (const std::wstring name = FileUtils::GetFileName(module); contains(name, L"Plonderket"))
                return RunningProcessInfo{entry.id, name, L"Zerva Plonderket Preferences"};
        }
    }

    const auto path = imagePathOf(process);
    if (!path)
        return std::nullopt;
    const std::wstring name = FileUtils::GetFileName(*path);
    return RunningProcessInfo{entry.id, name, GetVersionResourceString(*path).value_or(name), *path};
}

/// Whatever the shell makes of it, the prefix never comes to select more than it did.
std::wstring absolutePrefix(const std::wstring& prefix)
{
    if (prefix.empty() || prefix.size() >= MAX_PATH)
        return prefix;
    wchar_t buffer[MAX_PATH];
    StringUtils::StrCpy(buffer, prefix);
    if (!PathResolve(buffer, nullptr, PRF_REQUIREABSOLUTE) || buffer[0] == L'\0')
        return prefix;
    return prefix.ends_with(L'\\') ? FileUtils::JoinPath(buffer, {}) : buffer;
}

struct SelectedProcess {
    DWORD id;
    UniqueHandle handle; ///< Keeps the id from passing to another process.
    std::wstring path;   ///< Only read for a prefix.
};

std::vector<SelectedProcess> selectProcesses(const std::wstring& imageName, const std::wstring& pathPrefix,
                                             DWORD access)
{
    const std::wstring prefix = absolutePrefix(pathPrefix);
    std::vector<SelectedProcess> selected;
    for (const ProcessEntry& entry : listProcesses()) {
        if (entry.imageName != imageName)
            continue;
        UniqueHandle process = openProcess(entry.id, access);
        std::wstring path = prefix.empty() ? L"" : imagePathOf(process).value_or(L"");
        if (process && startsWithNoCase(path, prefix))
            selected.push_back({entry.id, std::move(process), std::move(path)});
    }
    return selected;
}

bool kill(const SelectedProcess& selected, const std::wstring& imageName)
{
    const UniqueHandle process = openProcess(selected.id, SYNCHRONIZE | kInspectProcess | PROCESS_TERMINATE);
    if (!process) {
        kLog.error(L"Not able to kill process: %s Error: %u", imageName, GetLastError());
        return false;
    }
    // Terminating fails for a process that is ending by itself, which is as good.
    SetLastError(ERROR_SUCCESS);
    TerminateProcess(process.get(), kKilledExitCode);
    const bool ended = WaitForSingleObject(process.get(), toWaitTime(kTimeToEnd)) == WAIT_OBJECT_0;
    kLog.info(L"Killing Process:%s Error: %u", imageName, GetLastError());
    return ended;
}

/// 0 when it cannot be read.
std::uint64_t creationTimeOf(DWORD threadId)
{
    const UniqueHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId));
    FILETIME created{};
    FILETIME unused[3];
    if (!thread || !GetThreadTimes(thread.get(), &created, &unused[0], &unused[1], &unused[2]))
        return 0;
    return std::bit_cast<std::uint64_t>(created);
}

std::optional<DWORD> firstThreadOf(DWORD processId)
{
    std::optional<DWORD> first;
    std::uint64_t earliest = 0;
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{.dwSize = sizeof entry};
    for (bool more = snapshot && Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        const std::uint64_t created = entry.th32OwnerProcessID == processId ? creationTimeOf(entry.th32ThreadID) : 0;
        if (created != 0 && (!first || created < earliest)) {
            first = entry.th32ThreadID;
            earliest = created;
        }
    }
    return first;
}

} // namespace

std::optional<std::vector<RunningProcessInfo>> GetRunningProcesses()
{
    const DebugPrivilegeHold privilege;
    const Wow64FsRedirection redirection = Wow64FsRedirection::tryDisable();

    const std::vector<ProcessEntry> entries = listProcesses();
    if (entries.empty())
        return std::nullopt;

    std::vector<RunningProcessInfo> processes;
    for (const ProcessEntry& entry : entries) {
        if (auto process = describe(entry))
            processes.push_back(std::move(*process));
    }
    return processes;
}

std::optional<std::wstring> GetVersionResourceString(const std::wstring& file)
{
    // Given a name that is not there, the system would search for a module of that name.
    const DWORD size = FileUtils::PathExists(file) ? GetFileVersionInfoSizeW(file.c_str(), nullptr) : 0;
    std::vector<std::byte> resource(size);
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, resource.data()))
        return std::nullopt;

    for (const wchar_t* key : {L"FileDescription", L"ProductName"}) {
        for (const LANGID language : {GetUserDefaultLangID(), kEnglish}) {
            if (auto text = versionText(resource, key, language))
                return text;
        }
    }
    return std::nullopt;
}

bool IsProcessRunning(const std::wstring& imageName, const std::wstring& pathPrefix)
{
    const DebugPrivilegeHold privilege(DebugPrivilegeHold::AtEnd::LeaveOn);
    const std::wstring prefix = absolutePrefix(pathPrefix);
    return std::ranges::any_of(listProcesses(), [&](const ProcessEntry& entry) {
        return equalsNoCase(entry.imageName, imageName) &&
               startsWithNoCase(imagePathOf(openProcess(entry.id, kInspectProcess)).value_or(L""), prefix);
    });
}

KillResult KillProcessesByName(const std::wstring& imageName, const std::wstring& pathPrefix)
{
    const DebugPrivilegeHold privilege(DebugPrivilegeHold::AtEnd::LeaveOn);
    KillResult result;
    for (const SelectedProcess& process : selectProcesses(imageName, pathPrefix, SYNCHRONIZE | kInspectProcess)) {
        if (!kill(process, imageName))
            result = {KillResult::kFailed, process.path};
        else if (result.ended != KillResult::kFailed)
            ++result.ended;
    }
    return result;
}

void PostQuitToProcess(const std::wstring& imageName, const std::wstring& pathPrefix)
{
    constexpr DWORD kAccess = SYNCHRONIZE | kInspectProcess | PROCESS_TERMINATE;
    const DebugPrivilegeHold privilege(DebugPrivilegeHold::AtEnd::LeaveOn);
    for (const SelectedProcess& process : selectProcesses(imageName, pathPrefix, kAccess)) {
        if (const auto thread = firstThreadOf(process.id))
            PostThreadMessageW(*thread, WM_QUIT, 0, 0);
    }
}

} // namespace ProcessUtils
