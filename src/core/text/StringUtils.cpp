#include "core/text/StringUtils.h"

#include "core/Handles.h"
#include "core/ScopeExit.h"
#include "core/log/LogChannel.h"
#include "core/text/Strings.h"

#include <algorithm>
#include <cwchar>
#include <limits>
#include <new>
#include <stdexcept>

namespace StringUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"StringUtils"};

/// Asks `convert` for the size, then for the text.
template <typename To, typename From, typename Convert>
std::optional<To> transcode(From text, Convert convert)
{
    text = text.substr(0, text.find(typename From::value_type{}));
    if (text.empty())
        return To();
    if (text.size() > std::numeric_limits<int>::max())
        throw std::bad_alloc();

    const int length = static_cast<int>(text.size());
    To result(convert(text.data(), length, nullptr, 0), {});
    if (result.empty() || !convert(text.data(), length, result.data(), static_cast<int>(result.size())))
        return std::nullopt;
    return result;
}

/// Stops at the first character that is no digit of the base, and at `limit`.
std::uint64_t readDigits(std::wstring_view text, unsigned base, std::uint64_t limit) noexcept
{
    std::uint64_t number = 0;
    for (const wchar_t character : text) {
        const std::size_t digit = std::min(std::wstring_view(L"0123456789abcdef").find(character),
                                           std::wstring_view(L"0123456789ABCDEF").find(character));
        if (digit >= base)
            break;
        if (number > (limit - digit) / base)
            return limit;
        number = number * base + digit;
    }
    return number;
}

constexpr std::uint64_t kLargestNumber = std::numeric_limits<std::int64_t>::max();

} // namespace

std::optional<std::string> NativeToUTF8(std::wstring_view text, yova::AbstractLogger* logger)
{
    try {
        auto result = transcode<std::string>(text, [](const wchar_t* from, int length, char* to, int room) {
            return WideCharToMultiByte(CP_UTF8, 0, from, length, to, room, nullptr, nullptr);
        });
        if (!result)
            kLog.through(logger).warn(L"Failed to convert WideCharToMultiByte. ErrorCode::%d", GetLastError());
        return result;
    } catch (const std::bad_alloc&) {
        kLog.through(logger).warn(L"Error allocating memory while converting Native string to UTF8 string");
        return std::nullopt;
    }
}

std::optional<std::wstring> UTF8ToNative(std::string_view text)
{
    try {
        auto result = transcode<std::wstring>(text, [](const char* from, int length, wchar_t* to, int room) {
            return MultiByteToWideChar(CP_UTF8, 0, from, length, to, room);
        });
        if (!result)
            kLog.warn(L"Failed to convert MultiByteToWideChar. ErrorCode::%d", GetLastError());
        return result;
    } catch (const std::bad_alloc&) {
        kLog.warn(L"Error allocating memory while converting UTF8 string to Native string");
        return std::nullopt;
    }
}

std::int64_t DecimalToNumber(std::wstring_view text) noexcept
{
    text = trim(text, L" \t\n\v\f\r");
    if (text.starts_with(L'-'))
        return static_cast<std::int64_t>(0 - readDigits(text.substr(1), 10, kLargestNumber + 1));
    return static_cast<std::int64_t>(readDigits(text.substr(text.starts_with(L'+') ? 1 : 0), 10, kLargestNumber));
}

std::int64_t StringToNumber(std::wstring_view text) noexcept
{
    if (startsWithNoCase(text, L"0x"))
        return static_cast<std::int64_t>(readDigits(text.substr(2), 16, kLargestNumber));
    return DecimalToNumber(text);
}

std::uint64_t StringToSize(std::wstring_view text) noexcept
{
    return std::max<std::int64_t>(StringToNumber(text), 0);
}

std::wstring CreateGUIDString()
{
    GUID guid{};
    wchar_t text[std::size("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}")];
    if (FAILED(CoCreateGuid(&guid)) || !StringFromGUID2(guid, text, std::size(text)))
        throw std::runtime_error("the system cannot make a GUID");
    return text;
}

void StrCpy(std::span<wchar_t> destination, std::wstring_view source) noexcept
{
    if (!destination.empty())
        destination[source.copy(destination.data(), destination.size() - 1)] = L'\0';
}

std::wstring GetErrorString(std::uint32_t systemError)
{
    const LastErrorGuard keepLastError;
    std::wstring text = FormatString(L"Error %d ", systemError);

    constexpr DWORD kFlags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    UniqueLocal<wchar_t*> message;
    if (systemError != ERROR_SUCCESS && FormatMessageW(kFlags, nullptr, systemError, LANG_NEUTRAL,
                                                       reinterpret_cast<wchar_t*>(message.put()), 0, nullptr))
        text += trim(message.get(), L"\r\n");
    return text;
}

std::wstring GetLastErrorString()
{
    return GetErrorString(GetLastError());
}

std::wstring FormatStringV(const wchar_t* format, va_list arguments)
{
    // These two take "%s" as a wide text, as clients do. The standard's vswprintf does not. Each consumes a list.
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = _vscwprintf(format, measuring);
    va_end(measuring);

    std::wstring text(std::max(length, 0), L'\0');
    _vsnwprintf(text.data(), text.size(), format, arguments);
    return text;
}

std::wstring detail::formatUnchecked(const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const ScopeExit end([&] { va_end(arguments); });
    return FormatStringV(format, arguments);
}

} // namespace StringUtils
