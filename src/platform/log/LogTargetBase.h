#pragma once

#include "core/log/LogLevel.h"

#include <array>
#include <string>
#include <utility>

using LogContexts = std::array<std::wstring, 4>;

struct LogRecord {
    LogLevel level = LogLevel::Info;
    LogContexts contexts;
    std::wstring function;
    std::wstring component;
    std::wstring message;
};

namespace yova {

/// A place that a Logger of the same name sends its records to.
class LogTargetBase {
public:
    explicit LogTargetBase(std::wstring name) : name_(std::move(name)) {}
    LogTargetBase(const LogTargetBase&) = delete;
    LogTargetBase& operator=(const LogTargetBase&) = delete;
    virtual ~LogTargetBase() = default;

    const std::wstring& name() const noexcept { return name_; }

    /// The registry calls these when the target joins and leaves, and never beside a record.
    virtual bool open() = 0;
    virtual void close() = 0;

    /// Any thread may call these.
    virtual bool accepts(LogLevel level) const noexcept = 0;
    virtual void logWide(const LogRecord& record) = 0;

private:
    std::wstring name_;
};

} // namespace yova
