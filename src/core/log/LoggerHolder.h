#pragma once

#include "core/LastError.h"
#include "core/log/AbstractLogger.h"
#include "core/log/LogFormat.h"

#include <atomic>

/// Borrows a logger object and calls its level operations with checked formats, as LogChannel calls the log function.
/// Without an object it drops every message. Any thread may use it.
class LoggerHolder {
public:
    constexpr LoggerHolder() noexcept = default;

    void set(yova::AbstractLogger* logger) noexcept { logger_ = logger; }
    yova::AbstractLogger* get() const noexcept { return logger_; }

    template <typename... Args>
    void trace(LogFormat<Args...> format, const Args&... args) const noexcept
    {
        call(&yova::AbstractLogger::trace, format.text(), args...);
    }

    template <typename... Args>
    void debug(LogFormat<Args...> format, const Args&... args) const noexcept
    {
        call(&yova::AbstractLogger::debug, format.text(), args...);
    }

    template <typename... Args>
    void info(LogFormat<Args...> format, const Args&... args) const noexcept
    {
        call(&yova::AbstractLogger::info, format.text(), args...);
    }

    template <typename... Args>
    void warn(const wchar_t* function, LogFormat<Args...> format, const Args&... args) const noexcept
    {
        call(&yova::AbstractLogger::warn, function, format.text(), args...);
    }

    template <typename... Args>
    void error(const wchar_t* function, LogFormat<Args...> format, const Args&... args) const noexcept
    {
        call(&yova::AbstractLogger::error, function, format.text(), args...);
    }

private:
    template <typename Operation, typename... Args>
    void call(Operation operation, const Args&... args) const noexcept
    {
        const LastErrorGuard keepLastError;
        try {
            if (yova::AbstractLogger* const logger = logger_)
                (logger->*operation)(LogArguments::raw(LogArguments::logged(LogArguments::terminated(args)))...);
        } catch (...) {
            // No caller changes its course because a line was lost.
        }
    }

    std::atomic<yova::AbstractLogger*> logger_ = nullptr;
};

/// Holds the object that the client gave to felkoSetLogger, for the package download manager.
inline LoggerHolder& getPDMLogger() noexcept
{
    static constinit LoggerHolder holder;
    return holder;
}
