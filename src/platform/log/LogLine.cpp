#include "platform/log/LogLine.h"

#include "core/text/StringUtils.h"
#include "core/text/Strings.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr std::wstring_view kMaskedElements[] = {
    L"proxyusername",  L"proxy-user",    L"proxyuser", L"user",      L"username",
    L"proxy-password", L"proxypassword", L"password",  L"proxypass",
};
constexpr std::wstring_view kMask = L"****";

const wchar_t* labelOf(LogLevel level)
{
    constexpr std::pair<LogLevel, const wchar_t*> kLabels[] = {
        {LogLevel::Trace, L"TRACE"}, {LogLevel::Debug, L"DEBUG"}, {LogLevel::Info, L"INFO"}, {LogLevel::Warn, L"WARN"},
        {LogLevel::Error, L"ERROR"}, {LogLevel::Fatal, L"FATAL"}, {LogLevel::None, L"NONE"},
    };
    for (const auto& [known, label] : kLabels) {
        if (known == level)
            return label;
    }
    return L"ALL";
}

/// A JSON web token's header and payload both begin with the Base64 of '{"'.
bool holdsWebToken(std::wstring_view message)
{
    return message.find(L".eyJ", message.find(L"eyJ")) != message.npos;
}

std::wstring stampOf(Clock::WallTime time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    wchar_t text[128]{};
    if (localtime_s(&local, &seconds) == 0)
        std::wcsftime(text, std::size(text), L"%x %X", &local);
    return StringUtils::FormatString(L"%s:%.3d", text, time.time_since_epoch() % 1s / 1ms);
}

} // namespace

std::wstring formatLine(const LogRecord& record, Clock::WallTime time)
{
    const bool screened = holdsWebToken(record.message);
    return joinStrings({stampOf(time), concat(L"[", labelOf(screened ? LogLevel::Warn : record.level), L"]"),
                        record.contexts[0], record.contexts[1], record.contexts[2], record.contexts[3], record.function,
                        record.component, std::to_wstring(GetCurrentThreadId()),
                        screened ? L"Found access/device token. Log skipped." : maskMessage(record.message)},
                       L" | ");
}

std::wstring maskMessage(std::wstring_view message)
{
    std::wstring text(message);
    std::wstring lowered = toLowerAscii(message);
    for (const std::wstring_view name : kMaskedElements) {
        const std::wstring startTag = concat(L"<", name, L">");
        const std::wstring endTag = concat(L"</", name, L">");
        for (std::size_t value = 0; (value = lowered.find(startTag, value)) != lowered.npos;) {
            value += startTag.size();
            const std::size_t length = std::min(lowered.find(endTag, value), lowered.size()) - value;
            if (length != 0) {
                text.replace(value, length, kMask);
                lowered.replace(value, length, kMask);
            }
        }
    }
    return text;
}
