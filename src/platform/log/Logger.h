#pragma once

#include "core/log/AbstractLogger.h"

#include <string>
#include <string_view>

namespace yova {

/// Hands every record to the log targets that are registered under its name. Any thread may call it.
class Logger final : public AbstractLogger {
public:
    explicit Logger(std::string_view name);

    void traceA(const char* format, ...) override;
    void trace(const wchar_t* format, ...) override;
    void debugA(const char* format, ...) override;
    void debug(const wchar_t* format, ...) override;
    void infoA(const char* format, ...) override;
    void info(const wchar_t* format, ...) override;
    void warnA(const char* function, const char* format, ...) override;
    void warn(const wchar_t* function, const wchar_t* format, ...) override;
    void errorA(const char* function, const char* format, ...) override;
    void error(const wchar_t* function, const wchar_t* format, ...) override;
    void fatalA(const char* function, const char* format, ...) override;
    void fatal(const wchar_t* function, const wchar_t* format, ...) override;
    void logA(LogLevel level, const char* function, const char* component, const char* format, ...) override;
    void log(LogLevel level, const wchar_t* function, const wchar_t* component, const wchar_t* format, ...) override;
    void logVA(LogLevel level, const char* function, const char* component, const char* format,
               va_list arguments) override;
    void logV(LogLevel level, const wchar_t* function, const wchar_t* component, const wchar_t* format,
              va_list arguments) override;
    void traceWithContextA(const char* context, const char* format, ...) override;
    void traceWithContext(const wchar_t* context, const wchar_t* format, ...) override;
    void debugWithContextA(const char* context, const char* format, ...) override;
    void debugWithContext(const wchar_t* context, const wchar_t* format, ...) override;
    void infoWithContextA(const char* context, const char* format, ...) override;
    void infoWithContext(const wchar_t* context, const wchar_t* format, ...) override;
    void warnWithContextA(const char* context, const char* function, const char* format, ...) override;
    void warnWithContext(const wchar_t* context, const wchar_t* function, const wchar_t* format, ...) override;
    void errorWithContextA(const char* context, const char* function, const char* format, ...) override;
    void errorWithContext(const wchar_t* context, const wchar_t* function, const wchar_t* format, ...) override;
    void fatalWithContextA(const char* context, const char* function, const char* format, ...) override;
    void fatalWithContext(const wchar_t* context, const wchar_t* function, const wchar_t* format, ...) override;

private:
    template <typename Char>
    void dispatch(LogLevel level, const Char* context, const Char* function, const Char* component, const Char* format,
                  va_list arguments) const noexcept;

    std::wstring name_;
};

} // namespace yova
