#pragma once

#include "core/Win32.h"
#include "platform/log/LogTargetBase.h"

#include <functional>
#include <string_view>
#include <vector>

/// Borrows the log targets, and finds them by name. Any thread may call it.
class LogTargetRegistry {
public:
    /// Opens the target first; one that cannot be opened is not added. Adding a target again changes nothing.
    bool addLogTarget(yova::LogTargetBase& target);

    /// Waits for the records in flight and closes the target, which its owner may then destroy.
    /// False when other targets have its name but it is not among them.
    bool removeLogTarget(yova::LogTargetBase& target);

    /// `makeRecord` is called only when some target of that name accepts the level.
    void dispatch(std::wstring_view name, LogLevel level, const std::function<LogRecord()>& makeRecord);

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    std::vector<yova::LogTargetBase*> targets_;
};

LogTargetRegistry& getLogTargetRegistry();
