#include "platform/log/Logger.h"

#include "core/LastError.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/log/LogTargetRegistry.h"

#include <cstdio>

namespace yova {
namespace {

constexpr std::size_t kLongestMessage = 4094;

std::wstring widen(const wchar_t* text)
{
    return text ? text : L"";
}

std::wstring widen(const char* text)
{
    return text ? fromUTF8String(text) : L"";
}

std::wstring expand(const wchar_t* format, va_list arguments)
{
    return StringUtils::FormatStringV(format, arguments).substr(0, kLongestMessage);
}

std::wstring expand(const char* format, va_list arguments)
{
    char message[kLongestMessage + 1]{};
    _vsnprintf(message, kLongestMessage, format, arguments);
    return widen(message);
}

} // namespace

Logger::Logger(std::string_view name) : name_(fromUTF8String(name)) {}

template <typename Char>
void Logger::dispatch(LogLevel level, const Char* context, const Char* function, const Char* component,
                      const Char* format, va_list arguments) const noexcept
{
    if (!format)
        return;
    const LastErrorGuard keepLastError;
    try {
        getLogTargetRegistry().dispatch(name_, level, [&] {
            return LogRecord{.level = level,
                             .contexts = {L"", L"", L"", widen(context)},
                             .function = widen(function),
                             .component = widen(component),
                             .message = arguments ? expand(format, arguments) : widen(format)};
        });
    } catch (...) {
        // No caller changes its course because a record was lost.
    }
}

// Only a macro can open a function's variable arguments, so the slots, which differ in nothing else, are stamped out.
// clang-format off
#define FORWARD(Char, isComplete, level, context, function, component)                                                 \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, format);                                                                                   \
        if (isComplete)                                                                                                \
            dispatch<Char>(level, context, function, component, format, arguments);                                    \
        va_end(arguments);                                                                                             \
    }

#define PLAIN_SLOTS(name, level, Char, A)                                                                              \
    void Logger::name##A(const Char* format, ...)                                                                      \
        FORWARD(Char, true, level, nullptr, nullptr, nullptr)                                                          \
    void Logger::name##WithContext##A(const Char* context, const Char* format, ...)                                    \
        FORWARD(Char, context, level, context, nullptr, nullptr)

#define FUNCTION_SLOTS(name, level, Char, A)                                                                           \
    void Logger::name##A(const Char* function, const Char* format, ...)                                                \
        FORWARD(Char, true, level, nullptr, function, nullptr)                                                         \
    void Logger::name##WithContext##A(const Char* context, const Char* function, const Char* format, ...)              \
        FORWARD(Char, context && function, level, context, function, nullptr)

#define ALL_SLOTS(Char, A)                                                                                             \
    PLAIN_SLOTS(trace, LogLevel::Trace, Char, A)                                                                       \
    PLAIN_SLOTS(debug, LogLevel::Debug, Char, A)                                                                       \
    PLAIN_SLOTS(info, LogLevel::Info, Char, A)                                                                         \
    FUNCTION_SLOTS(warn, LogLevel::Warn, Char, A)                                                                      \
    FUNCTION_SLOTS(error, LogLevel::Error, Char, A)                                                                    \
    FUNCTION_SLOTS(fatal, LogLevel::Fatal, Char, A)                                                                    \
    void Logger::log##A(LogLevel level, const Char* function, const Char* component, const Char* format, ...)          \
        FORWARD(Char, true, level, nullptr, function, component)                                                       \
    void Logger::logV##A(LogLevel level, const Char* function, const Char* component, const Char* format,              \
                         va_list arguments)                                                                            \
    {                                                                                                                  \
        dispatch<Char>(level, nullptr, function, component, format, arguments);                                        \
    }

ALL_SLOTS(char, A)
ALL_SLOTS(wchar_t, )
// clang-format on

} // namespace yova
