#pragma once

#include "core/log/LogLevel.h"

#include <cstdarg>

namespace yova {

/// A logger object, ours or a client's. The order of the 28 slots is a binary contract: compilers disagree on where
/// overloads go, so every slot has a name of its own, and there is no virtual destructor to take a slot.
/// The narrow operations ("A") take UTF-8.
class AbstractLogger {
public:
    virtual void traceA(const char* format, ...) = 0;
    virtual void trace(const wchar_t* format, ...) = 0;
    virtual void debugA(const char* format, ...) = 0;
    virtual void debug(const wchar_t* format, ...) = 0;
    virtual void infoA(const char* format, ...) = 0;
    virtual void info(const wchar_t* format, ...) = 0;

    virtual void warnA(const char* function, const char* format, ...) = 0;
    virtual void warn(const wchar_t* function, const wchar_t* format, ...) = 0;
    virtual void errorA(const char* function, const char* format, ...) = 0;
    virtual void error(const wchar_t* function, const wchar_t* format, ...) = 0;
    virtual void fatalA(const char* function, const char* format, ...) = 0;
    virtual void fatal(const wchar_t* function, const wchar_t* format, ...) = 0;

    virtual void logA(LogLevel level, const char* function, const char* component, const char* format, ...) = 0;
    virtual void log(LogLevel level, const wchar_t* function, const wchar_t* component, const wchar_t* format, ...) = 0;
    virtual void logVA(LogLevel level, const char* function, const char* component, const char* format,
                       va_list arguments) = 0;
    virtual void logV(LogLevel level, const wchar_t* function, const wchar_t* component, const wchar_t* format,
                      va_list arguments) = 0;

    virtual void traceWithContextA(const char* context, const char* format, ...) = 0;
    virtual void traceWithContext(const wchar_t* context, const wchar_t* format, ...) = 0;
    virtual void debugWithContextA(const char* context, const char* format, ...) = 0;
    virtual void debugWithContext(const wchar_t* context, const wchar_t* format, ...) = 0;
    virtual void infoWithContextA(const char* context, const char* format, ...) = 0;
    virtual void infoWithContext(const wchar_t* context, const wchar_t* format, ...) = 0;

    virtual void warnWithContextA(const char* context, const char* function, const char* format, ...) = 0;
    virtual void warnWithContext(const wchar_t* context, const wchar_t* function, const wchar_t* format, ...) = 0;
    virtual void errorWithContextA(const char* context, const char* function, const char* format, ...) = 0;
    virtual void errorWithContext(const wchar_t* context, const wchar_t* function, const wchar_t* format, ...) = 0;
    virtual void fatalWithContextA(const char* context, const char* function, const char* format, ...) = 0;
    virtual void fatalWithContext(const wchar_t* context, const wchar_t* function, const wchar_t* format, ...) = 0;

protected:
    ~AbstractLogger() = default;
};

} // namespace yova
