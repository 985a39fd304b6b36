#pragma once

#include "core/Handles.h"

/// Owns the two handles of a process that was started. The process runs on without them.
class ChildProcess {
public:
    ChildProcess() noexcept = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    ~ChildProcess()
    {
        const UniqueHandle process(information_.hProcess);
        const UniqueHandle thread(information_.hThread);
    }

    /// For the one call that starts it.
    PROCESS_INFORMATION* put() noexcept { return &information_; }

    DWORD id() const noexcept { return information_.dwProcessId; }

    /// The exit code. One that cannot be read is never taken for success.
    DWORD waitForExit() const noexcept
    {
        DWORD exitCode = 0;
        WaitForSingleObject(information_.hProcess, INFINITE);
        return GetExitCodeProcess(information_.hProcess, &exitCode) ? exitCode : MAXDWORD;
    }

private:
    PROCESS_INFORMATION information_{};
};
