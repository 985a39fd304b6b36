#pragma once

#include "core/LastError.h"
#include "core/log/AbstractLogger.h"
#include "core/log/LogFormat.h"
#include "core/log/LogLevel.h"

/// The client's log function: level, module, component, a reserved text, function, format, and the format's arguments.
using LoggerFnPtr = void (*)(std::int32_t, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                             const wchar_t*, ...);

/// Null switches logging off. Any thread may call both at any time.
void setLogFunction(LoggerFnPtr function) noexcept;
LoggerFnPtr logFunction() noexcept;

/// The way to the client's log function for one component. Logging never fails and never changes the last error.
///
///     constexpr LogChannel kLog{L"Felko", L"FileUtils"};
///     kLog.warn(L"Could not open '%s': %d", path, GetLastError());
class LogChannel {
public:
    constexpr LogChannel(const wchar_t* module, const wchar_t* component) noexcept
        : module_(module), component_(component)
    {
    }

    /// The same channel, naming the function that speaks.
    constexpr LogChannel in(const wchar_t* function) const noexcept
    {
        LogChannel channel = *this;
        channel.function_ = function;
        return channel;
    }

    /// The same channel, sent to a logger object when there is one.
    constexpr LogChannel through(yova::AbstractLogger* logger) const noexcept
    {
        LogChannel channel = *this;
        channel.logger_ = logger;
        return channel;
    }

    template <typename... Args>
    void log(LogLevel level, LogFormat<Args...> format, const Args&... args) const noexcept
    {
        using namespace LogArguments;
        const LastErrorGuard keepLastError;
        try {
            if (logger_)
                logger_->log(level, function_, component_, format.text(), raw(logged(terminated(args)))...);
            else if (const LoggerFnPtr client = logFunction())
                client(static_cast<std::int32_t>(level), module_, component_, L"", function_, format.text(),
                       raw(logged(terminated(args)))...);
        } catch (...) {
            // No caller changes its course because a line was lost.
        }
    }

    template <typename... Args>
    void trace(LogFormat<Args...> format, const Args&... args) const noexcept
    {
        log(LogLevel::Trace, format, args...);
    }

    template <typename... Args>
    void debug(LogFormat<Args...> format, const Args&... args) const noexcept
    {
        log(LogLevel::Debug, format, args...);
    }

    template <typename... Args>
    void info(LogFormat<Args...> format, const Args&... args) const noexcept
    {
        log(LogLevel::Info, format, args...);
    }

    template <typename... Args>
    void warn(LogFormat<Args...> format, const Args&... args) const noexcept
    {
        log(LogLevel::Warn, format, args...);
    }

    template <typename... Args>
    void error(LogFormat<Args...> format, const Args&... args) const noexcept
    {
        log(LogLevel::Error, format, args...);
    }

    template <typename... Args>
    void fatal(LogFormat<Args...> format, const Args&... args) const noexcept
    {
        log(LogLevel::Fatal, format, args...);
    }

private:
    const wchar_t* module_;
    const wchar_t* component_;
    const wchar_t* function_ = L"";
    yova::AbstractLogger* logger_ = nullptr;
};
