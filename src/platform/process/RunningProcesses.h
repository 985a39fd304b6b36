#pragma once

#include "core/Win32.h"

#include <optional>
#include <string>
#include <vector>

struct RunningProcessInfo {
    DWORD processId = 0;
    std::wstring name;
    std::wstring displayName;
    std::wstring path; ///< Empty for the control panel's host, which is listed under the name of its module.
};

struct KillResult {
    static constexpr int kFailed = -1;

    int ended = 0; ///< How many, or kFailed when any of them survived.

    /// Of the last survivor. Empty when no prefix was given.
    std::wstring failedPath;
};

namespace ProcessUtils {

/// Leaves out the processes that cannot be read. Empty when there is no list at all.
std::optional<std::vector<RunningProcessInfo>> GetRunningProcesses();

/// The file's description or else its product name, in the user's language or else in English.
std::optional<std::wstring> GetVersionResourceString(const std::wstring& file);

/// Whether a process has that file name and a path that is known to begin with the prefix, both in any letter case.
bool IsProcessRunning(const std::wstring& imageName, const std::wstring& pathPrefix);

// Both choose the processes whose file has exactly that name, letter case included, and whose path is known to begin
// with the prefix, if there is one.

/// Waits up to five seconds for each.
KillResult KillProcessesByName(const std::wstring& imageName, const std::wstring& pathPrefix = {});

/// Asks the first thread of each to leave its message loop, and does not wait.
void PostQuitToProcess(const std::wstring& imageName, const std::wstring& pathPrefix = {});

} // namespace ProcessUtils
