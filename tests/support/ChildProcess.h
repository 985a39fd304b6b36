#pragma once

#include "core/Handles.h"

#include <optional>
#include <string>

namespace test {

/// A running Windows program, killed with its owner at the latest. Throws when it cannot be started.
class ChildProcess {
public:
    explicit ChildProcess(const std::wstring& program, const std::wstring& arguments = {});
    ~ChildProcess() { kill(); }

    DWORD id() const noexcept { return GetProcessId(process_.get()); }
    bool isRunning() const noexcept { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

    /// Empty when patience runs out.
    std::optional<DWORD> waitForExit() const;

    /// Returns when the process is gone.
    void kill() noexcept;

private:
    UniqueHandle process_;
};

} // namespace test
