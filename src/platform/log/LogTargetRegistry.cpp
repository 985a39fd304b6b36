#include "platform/log/LogTargetRegistry.h"

#include "core/ScopeExit.h"

#include <algorithm>
#include <optional>

namespace {

auto lockExclusively(SRWLOCK& lock)
{
    AcquireSRWLockExclusive(&lock);
    return ScopeExit([&lock] { ReleaseSRWLockExclusive(&lock); });
}

auto lockShared(SRWLOCK& lock)
{
    AcquireSRWLockShared(&lock);
    return ScopeExit([&lock] { ReleaseSRWLockShared(&lock); });
}

} // namespace

bool LogTargetRegistry::addLogTarget(yova::LogTargetBase& target)
{
    const auto guard = lockExclusively(lock_);
    if (!target.open())
        return false;
    if (std::ranges::find(targets_, &target) == targets_.end())
        targets_.push_back(&target);
    return true;
}

bool LogTargetRegistry::removeLogTarget(yova::LogTargetBase& target)
{
    const auto guard = lockExclusively(lock_);
    if (std::erase(targets_, &target) == 0)
        return std::ranges::find(targets_, target.name(), &yova::LogTargetBase::name) == targets_.end();
    target.close();
    return true;
}

void LogTargetRegistry::dispatch(std::wstring_view name, LogLevel level, const std::function<LogRecord()>& makeRecord)
{
    const auto guard = lockShared(lock_);
    std::optional<LogRecord> record;
    for (yova::LogTargetBase* target : targets_) {
        if (target->name() != name || !target->accepts(level))
            continue;
        if (!record)
            record = makeRecord();
        target->logWide(*record);
    }
}

LogTargetRegistry& getLogTargetRegistry()
{
    static LogTargetRegistry registry;
    return registry;
}
